// Background music: one streamed file at a time, opened and started on a thread of its
// own so that the caller never waits for the file, looped by default, with optional
// per-file settings in a ".ini" beside it (loop points, no looping, gain), a volume,
// pause and resume, and a timed fade-out on a second thread. Call these functions from
// one thread (the main thread); the music and fade threads are internal.
// Depends on Allegro's audio and codec add-ons (streams, the default mixer, module
// formats through the codec add-on), Allegro threads and mutexes, configuration files,
// and kwf/kwf (kwf_flags: nothing plays unless the framework started with audio).
#pragma once
#include <allegro5/allegro.h>
#include <allegro5/allegro_audio.h>

// Music states.
constexpr int KWF_MUSIC_STOPPED = 0;  // no music (also after a failed start)
constexpr int KWF_MUSIC_PLAYING = 2;  // music attached and playing
constexpr int KWF_MUSIC_PAUSED = 3;
constexpr int KWF_MUSIC_LOADING = 4;  // a music thread is opening the file

constexpr int KWF_MUSIC_PATH_SIZE = 4096;   // longest music path, the terminator included
constexpr float KWF_MUSIC_MAX_GAIN = 10.0f; // settings gains are clamped to 0 .. 10

// The music stream, guarded by kwf_music_mutex: read or change it only while holding
// that mutex (made by the first kwf_play_music; null before).
extern ALLEGRO_AUDIO_STREAM *kwf_stream;
extern ALLEGRO_MUTEX *kwf_music_mutex;
// Per-file gain of the current music from its settings (guarded by kwf_music_mutex).
extern float kwf_music_gain;

// Starts the music file at path on a new music thread and returns at once; the music
// thread replaces the current music. False when audio is off, the path is null or
// longer than 4095 bytes, or a mutex or the thread cannot be made.
bool kwf_play_music(const char *path);
// Cancels a fade, waits for a start in progress, destroys the stream and sets the state
// to KWF_MUSIC_STOPPED; nothing more when there is no stream.
void kwf_stop_music(void);
// Stop / restart the stream's playback and set the state to KWF_MUSIC_PAUSED /
// KWF_MUSIC_PLAYING; wait for a start in progress; nothing when there is no stream.
void kwf_pause_music(void);
void kwf_resume_music(void);
// Sets the music volume and the volume of the next music; a playing stream's gain
// becomes volume x the file's gain.
void kwf_set_music_volume(float volume);
// Sets only the volume the next music starts with.
void kwf_set_new_music_volume(float volume);
float kwf_get_music_volume(void);
// Fades the music out from its current gain, falling by speed per second, on a thread
// of its own, and stops it at 0. A fade in progress is replaced. False (nothing done)
// when there is no music, speed is not a positive number or the thread cannot be made.
bool kwf_fade_out_music(float speed);
// The music state (KWF_MUSIC_*); KWF_MUSIC_STOPPED before any music was started.
int kwf_get_music_state(void);
// Every later music plays once, whatever its settings say.
void kwf_disable_music_looping(void);
