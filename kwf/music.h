// Background music: one streamed file at a time, opened and started on a thread of its
// own so that the caller never waits for the file, looped by default, with optional
// per-file settings in a ".ini" beside it (loop points, no looping, gain), a volume,
// pause and resume, and a stepped fade-out on a second thread. Call these functions from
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
// Fades the music out on a thread of its own, in steps of speed / 50 that come once per
// 1 / step seconds (at most 1000 a second): at each step the stream's gain becomes the
// fade's volume, which starts at the music's gain and then falls by the step; once it is
// 0 or less the music stops. From a gain of 1 that takes ceil(50 / speed) steps, about
// 2500 / speed² seconds: speed 50 stops the music after one second, speed 25 after four.
// A fade in progress is replaced. False (nothing done) when there is no music, speed is
// not a positive number or the clock, queue or thread cannot be made.
bool kwf_fade_out_music(float speed);

// Where a fade's steps come from. start makes a source that sends one event per step,
// the first one `period` seconds after the call and each later one `period` seconds
// after the one before, or returns null when it cannot; stop releases that source once
// the fade no longer listens (called on the fade's thread). The fade handles events of
// the user types as well and lets go of each (al_unref_user_event) once its step is done.
struct KWF_MUSIC_FADE_CLOCK {
  ALLEGRO_EVENT_SOURCE *(*start)(double period, void *data);
  void (*stop)(ALLEGRO_EVENT_SOURCE *steps, void *data);
  void *data;  // handed to both
};
// Later fades step on a copy of clock; null goes back to the default, an Allegro timer.
// A fade in progress keeps the clock it started with.
void kwf_set_music_fade_clock(const KWF_MUSIC_FADE_CLOCK *clock);
// The music state (KWF_MUSIC_*); KWF_MUSIC_STOPPED before any music was started.
int kwf_get_music_state(void);
// Every later music plays once, whatever its settings say.
void kwf_disable_music_looping(void);
