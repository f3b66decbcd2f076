// Song audio: the up to four Ogg Vorbis streams of a song folder (backing mix and
// instrument parts), started in one pass of the default mixer so they sound as one
// recording, then stopped, positioned and measured together.
// Depends on Allegro's audio add-on (streams, default mixer) and the framework's debug hook.
#pragma once

#include <allegro5/allegro.h>
#include <allegro5/allegro_audio.h>

#include <cstddef>
#include <cstdint>

// Slots walked by every operation; only the first four are ever filled.
constexpr int SVL_SONG_AUDIO_MAX_STREAMS = 16;

// Slot numbers of the four files (a chart list's `stream` names slots 1 to 3).
constexpr int SVL_SONG_AUDIO_SONG = 0;    // "song.ogg"
constexpr int SVL_SONG_AUDIO_GUITAR = 1;  // "guitar.ogg"
constexpr int SVL_SONG_AUDIO_RHYTHM = 2;  // "rhythm.ogg"
constexpr int SVL_SONG_AUDIO_DRUMS = 3;   // "drums.ogg"

// Streams are read in 16 buffers of 1024 samples (0.37 s at 44.1 kHz, 32 KB a mono stem):
// a decoder thread that a busy machine keeps waiting for a third of a second still
// refills them before the mixer runs dry. A buffer stays one mixer pass long, so streams
// a pass apart never show the same decoder position and the start can tell them apart.
constexpr size_t SVL_SONG_AUDIO_STREAM_BUFFERS = 16;
constexpr unsigned int SVL_SONG_AUDIO_BUFFER_SAMPLES = 1024;

// The longest a song can last, in seconds (a day): a stream that claims more (a damaged
// or doctored last page) is taken as this long, so every clock and counter built on the
// length stays finite and within range.
constexpr double SVL_SONG_AUDIO_MAX_LENGTH_SECONDS = 86400.0;

struct SVL_SONG_AUDIO;
struct SVL_STRETCHED_STREAM;

// The slowest playback speed (song seconds a second heard); 1.0 is the song as it is.
constexpr double SVL_SONG_AUDIO_MIN_SPEED = 0.5;

// Where the heard song stands, in seconds of the song; see svl_get_song_audio_played_position.
typedef double (*SVL_SONG_AUDIO_POSITION_SOURCE)(const SVL_SONG_AUDIO *audio);

struct SVL_SONG_AUDIO {
  ALLEGRO_AUDIO_STREAM *stream[SVL_SONG_AUDIO_MAX_STREAMS];  // owned; null where no file opened
  int stream_count;  // slots holding a stream
  double length;     // seconds of the longest stream (at most a day); 0 when there is none
  bool playing;      // true between a successful start and the next stop
  // What the mixer's count of the first stream's samples starts from: the song time of
  // its first sample that is not left over from before a seek, and that count.
  double played_from_seconds;
  uint64_t played_from_samples;
  double speed;  // playback speed: 1.0, or down to SVL_SONG_AUDIO_MIN_SPEED with the pitch kept
  SVL_STRETCHED_STREAM *stretched[SVL_SONG_AUDIO_MAX_STREAMS];  // owned: the streams of slots
                                                               // played stretched (speed below 1)
  ALLEGRO_PATH *folder;  // owned: a file of the song folder, to open the stems again at another speed
  // Tests only (null otherwise): replaces the mixer's count as the source of
  // svl_get_song_audio_played_position, so a test can make the music lag or run ahead.
  SVL_SONG_AUDIO_POSITION_SOURCE position_source;
};

// Asks the sound server for an output buffer deep enough that a busy machine does not
// leave it to run dry (the music would then stop for a moment and fall behind the board).
// Call before the audio library is installed; a setting the user made stays in force.
void svl_prepare_song_audio_output(void);

// Opens "song.ogg", "guitar.ogg", "rhythm.ogg" and "drums.ogg" in the folder of `path`
// (any file of the song folder; its file name part is ignored). Missing, truncated or
// non-Ogg files leave their slot null. Returns a new record (possibly with no stream),
// or null when memory runs out. Free with svl_destroy_song_audio.
SVL_SONG_AUDIO *svl_load_song_audio(const ALLEGRO_PATH *path);

// Stops the streams if playing, destroys them and frees the record. Accepts null.
void svl_destroy_song_audio(SVL_SONG_AUDIO *audio);

// true: attaches every stream to the default mixer and starts them within one mixer
// pass (may block up to about two seconds); false: stops them (they stay attached), keeping
// their positions. Starting while playing or stopping while stopped does nothing.
// Returns false only when a stream cannot be attached or started.
bool svl_set_song_audio_playing(SVL_SONG_AUDIO *audio, bool playing);

// Sets the playback speed of a stopped record: 1.0 plays the files as they are; below it
// every stem plays time-stretched, its pitch kept. Positions, lengths and the played
// position stay in song time; the position is kept. False, changing nothing, while
// playing, for a speed outside SVL_SONG_AUDIO_MIN_SPEED to 1.0, or when a stem cannot be
// opened again.
bool svl_set_song_audio_speed(SVL_SONG_AUDIO *audio, double speed);

// Seeks every stream to `seconds`.
void svl_set_song_audio_position(SVL_SONG_AUDIO *audio, double seconds);

// Position in seconds of the first stream's decoder in slot order (which reads ahead of
// what is heard by the stream's buffers); 0 when there is none.
double svl_get_song_audio_position(const SVL_SONG_AUDIO *audio);

// Where the song stands in what the mixer has taken of the first stream so far, in
// seconds of the song: the clock the board follows. It stays put while the mixer is
// starved and moves in steps of one mixer pass. Negative when it cannot be told: not
// playing, no stream, the first stream has ended, not yet started or has just run dry.
double svl_get_song_audio_played_position(const SVL_SONG_AUDIO *audio);

// Length in seconds of the first stream in slot order, at most
// SVL_SONG_AUDIO_MAX_LENGTH_SECONDS; 0 when there is none or it cannot be told (the
// record's `length` holds the longest stream instead).
double svl_get_song_audio_length(const SVL_SONG_AUDIO *audio);

// Sets the loop points, in seconds, of every stream.
void svl_set_song_audio_loop(SVL_SONG_AUDIO *audio, double start, double end);

// Sets the gain of one slot (0 silences an instrument, 1.0 restores it). Returns false,
// changing nothing, when the slot is out of range or holds no stream.
bool svl_set_song_audio_stream_gain(SVL_SONG_AUDIO *audio, int slot, float gain);
