// Song audio: loads a song folder's Ogg Vorbis streams and starts them in a single pass
// of the default mixer, using a post-process callback that counts mixer passes. Below
// full speed the stems are played through time-stretched streams instead.
// Depends on Allegro's audio and codec add-ons, the time stretcher (game/time_stretch),
// the framework's owning handles and debug hook.
#include "game/song_audio.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "game/time_stretch.h"
#include "kwf/debug.h"  // kwf_debug_message
#include "kwf/handle.h"

// PulseAudio's output buffer, in ms. With both cores of a busy two-core machine taken, the
// mixer thread was kept waiting long enough to empty a buffer of 100 ms a few times a
// song, never one of 250 ms. The music is heard this much later; the A/V delay covers it.
constexpr const char *OUTPUT_LATENCY_MS = "250";
// The longest a start waits for one mixer pass (no audio device: give up and go on).
constexpr double CALLBACK_TIMEOUT_SECONDS = 1.0;
// Time the stream decoders get to refill their buffers after a mixer pass.
constexpr double DECODER_REFILL_SECONDS = 0.005;
// Decoder positions closer than this count as the same place in the song.
constexpr double SAME_POSITION_SECONDS = 0.001;

static const char *const stream_file_name[] = {"song.ogg", "guitar.ogg", "rhythm.ogg",
                                               "drums.ogg"};

// Mixer passes seen since the main thread last reset it; the mixer thread increments it.
static std::atomic<int> svl_song_audio_callback_counter{0};

static void svl_song_audio_callback(void *, unsigned int, void *) {
  svl_song_audio_callback_counter.fetch_add(1, std::memory_order_relaxed);
}

// Busy-waits until the mixer has finished a pass: true when it did, false after the
// time-out.
// Returning right after a pass leaves the whole next pass for starting the streams.
static bool wait_for_callback() {
  svl_song_audio_callback_counter.store(0, std::memory_order_relaxed);
  double start = al_get_time();
  while (svl_song_audio_callback_counter.load(std::memory_order_relaxed) == 0) {
    if (al_get_time() - start >= CALLBACK_TIMEOUT_SECONDS) return false;
  }
  return true;
}

// A length as far as a song can use it: 0 when its end cannot be found (a negative
// length), never more than a day.
static double usable_length(double length) {
  if (!(length > 0.0)) return 0.0;
  return std::min(length, SVL_SONG_AUDIO_MAX_LENGTH_SECONDS);
}

static double slot_length(const SVL_SONG_AUDIO *audio, int slot) {
  if (audio->stretched[slot]) return usable_length(svl_get_stretched_stream_length(audio->stretched[slot]));
  return usable_length(al_get_audio_stream_length_secs(audio->stream[slot]));
}

// Song time the slot's decoder has reached (ahead of what is heard by its buffers).
static double slot_position(const SVL_SONG_AUDIO *audio, int slot) {
  if (audio->stretched[slot]) return svl_get_stretched_stream_position(audio->stretched[slot]);
  return al_get_audio_stream_position_secs(audio->stream[slot]);
}

// Song time a stopped slot starts playing from: a stopped stream has let go of its
// buffers, but a stretched one fills them again at once.
static double slot_start(const SVL_SONG_AUDIO *audio, int slot) {
  if (audio->stretched[slot]) return svl_get_stretched_stream_queued_position(audio->stretched[slot]);
  return al_get_audio_stream_position_secs(audio->stream[slot]);
}

static int first_slot(const SVL_SONG_AUDIO *audio) {
  for (int slot = 0; slot < SVL_SONG_AUDIO_MAX_STREAMS; slot++)
    if (audio->stream[slot]) return slot;
  return -1;
}

// True when every stream's decoder stands where the first one's does.
static bool decoders_agree(const SVL_SONG_AUDIO *audio) {
  int first = first_slot(audio);
  if (first < 0) return true;
  double position = slot_position(audio, first);
  for (int slot = first; slot < SVL_SONG_AUDIO_MAX_STREAMS; slot++) {
    if (audio->stream[slot] && std::fabs(slot_position(audio, slot) - position) > SAME_POSITION_SECONDS)
      return false;
  }
  return true;
}

// Song time of what the mixer has taken of the first stream. The count of taken samples
// is steady, unlike the decoder's position, which jumps by whole buffers and runs ahead
// of what is heard by what the decoder has buffered.
static double played_position(const SVL_SONG_AUDIO *audio, ALLEGRO_AUDIO_STREAM *first) {
  uint64_t played = al_get_audio_stream_played_samples(first);
  unsigned int frequency = al_get_audio_stream_frequency(first);
  if (played <= audio->played_from_samples || frequency == 0) return audio->played_from_seconds;
  return audio->played_from_seconds +
         static_cast<double>(played - audio->played_from_samples) / frequency * audio->speed;
}

static void remove_callback(ALLEGRO_MIXER *mixer) {
  kwf_debug_message("\tRemoving mixer callback...\n");
  if (mixer) al_set_mixer_postprocess_callback(mixer, nullptr, nullptr);
}

// Attaches a stream to the mixer unless it is attached already.
static bool attach(ALLEGRO_AUDIO_STREAM *stream, ALLEGRO_MIXER *mixer) {
  return al_get_audio_stream_attached(stream) || al_attach_audio_stream_to_mixer(stream, mixer);
}

static bool start_streams(SVL_SONG_AUDIO *audio) {
  ALLEGRO_MIXER *mixer = al_get_default_mixer();
  kwf_debug_message("\tSetting mixer callback...\n");
  if (!mixer || !al_set_mixer_postprocess_callback(mixer, svl_song_audio_callback, nullptr))
    kwf_debug_message("\tFailed to set mixer callback!\n");

  kwf_debug_message("\tWaiting for callback counter...\n");
  bool mixer_running = wait_for_callback();

  kwf_debug_message("\tStarting audio streams...\n");
  double last_position = 0.0;
  for (int slot = 0; slot < SVL_SONG_AUDIO_MAX_STREAMS; slot++) {
    ALLEGRO_AUDIO_STREAM *stream = audio->stream[slot];
    if (!stream) continue;
    kwf_debug_message("\t\tStart audio stream %d...\n", slot);
    if (!mixer || !attach(stream, mixer)) {
      kwf_debug_message("\t\tFailed to attach stream %d to audio mixer\n", slot);
      remove_callback(mixer);
      return false;
    }
    last_position = slot_start(audio, slot);
    // A stopped stream counts its samples from 0 again.
    if (slot == first_slot(audio)) {
      audio->played_from_seconds = last_position;
      audio->played_from_samples = 0;
    }
    if (!al_set_audio_stream_playing(stream, true)) {
      kwf_debug_message("\t\tFailed to start playing audio stream %d\n", slot);
      remove_callback(mixer);
      return false;
    }
  }

  // A second pass ran while starting, so the streams may be a pass apart: line them up
  // again at the position the last one started from.
  if (svl_song_audio_callback_counter.load(std::memory_order_relaxed) > 1) {
    kwf_debug_message("\tAudio stream start took too long, waiting for callback counter...\n");
    wait_for_callback();
    kwf_debug_message("\tRewinding audio streams...\n");
    svl_set_song_audio_position(audio, last_position);
  }

  // A stream decodes only once it plays, so a decoder that misses the first passes
  // leaves its stream behind for good, whatever the start did. Give the decoders two
  // passes to fill up and line them up again if one lags.
  if (mixer_running && audio->stream_count > 1 && wait_for_callback() && wait_for_callback()) {
    al_rest(DECODER_REFILL_SECONDS);
    if (!decoders_agree(audio)) {
      kwf_debug_message("\tRealigning audio streams...\n");
      svl_set_song_audio_position(audio, svl_get_song_audio_position(audio));
    }
  }
  audio->playing = true;
  remove_callback(mixer);
  return true;
}

// Stopped streams stay attached: Allegro guards a seek against the stream's decoder
// thread only through the mixer's lock, and a detached stream sought while its decoder
// still fills a buffer corrupts the decoder.
static void stop_streams(SVL_SONG_AUDIO *audio) {
  kwf_debug_message("\tStopping audio streams...\n");
  for (ALLEGRO_AUDIO_STREAM *stream : audio->stream)
    if (stream) al_set_audio_stream_playing(stream, false);
  audio->playing = false;
}

// Opens the stem of `slot` in the folder of `file` at `speed`: Allegro's own stream at
// full speed, else a stretched one (kept in `stretched`). Null when it cannot be opened.
// The stretcher would play full speed as cleanly, but its own thread, processor time and
// tenth of a second of buffering buy nothing there, so the two paths stay apart.
static ALLEGRO_AUDIO_STREAM *open_stem(ALLEGRO_PATH *file, int slot, double speed, SVL_STRETCHED_STREAM **stretched) {
  al_set_path_filename(file, stream_file_name[slot]);
  const char *name = al_path_cstr(file, ALLEGRO_NATIVE_PATH_SEP);
  *stretched = nullptr;
  if (speed < 1.0) {
    *stretched = svl_create_stretched_stream(name, speed);
    return *stretched ? svl_get_stretched_stream_audio(*stretched) : nullptr;
  }
  ALLEGRO_AUDIO_STREAM *stream = al_load_audio_stream(name, SVL_SONG_AUDIO_STREAM_BUFFERS, SVL_SONG_AUDIO_BUFFER_SAMPLES);
  // Streams come out playing; they must wait for the start that lines them all up.
  if (stream) al_set_audio_stream_playing(stream, false);
  return stream;
}

static void close_stem(ALLEGRO_AUDIO_STREAM *stream, SVL_STRETCHED_STREAM *stretched) {
  if (stretched)
    svl_destroy_stretched_stream(stretched);
  else if (stream)
    al_destroy_audio_stream(stream);
}

void svl_prepare_song_audio_output(void) { setenv("PULSE_LATENCY_MSEC", OUTPUT_LATENCY_MS, 0); }

SVL_SONG_AUDIO *svl_load_song_audio(const ALLEGRO_PATH *path) {
  auto *audio = static_cast<SVL_SONG_AUDIO *>(al_calloc(1, sizeof(SVL_SONG_AUDIO)));
  if (!audio) return nullptr;
  audio->speed = 1.0;
  audio->folder = al_clone_path(path);
  KWF_PATH_HANDLE file(al_clone_path(path));
  if (!audio->folder || !file) {
    svl_destroy_song_audio(audio);
    return nullptr;
  }
  for (int slot = 0; slot < 4; slot++) {
    ALLEGRO_AUDIO_STREAM *stream = open_stem(file.get(), slot, 1.0, &audio->stretched[slot]);
    if (!stream) continue;
    // Attached at once (see stop_streams), so that every seek is guarded.
    if (ALLEGRO_MIXER *mixer = al_get_default_mixer()) attach(stream, mixer);
    audio->stream[slot] = stream;
    audio->stream_count++;
    audio->length = std::max(audio->length, slot_length(audio, slot));
  }
  return audio;
}

void svl_destroy_song_audio(SVL_SONG_AUDIO *audio) {
  if (!audio) return;
  if (audio->playing) stop_streams(audio);
  for (int slot = 0; slot < SVL_SONG_AUDIO_MAX_STREAMS; slot++) close_stem(audio->stream[slot], audio->stretched[slot]);
  if (audio->folder) al_destroy_path(audio->folder);
  al_free(audio);
}

bool svl_set_song_audio_speed(SVL_SONG_AUDIO *audio, double speed) {
  if (audio->playing || !(speed >= SVL_SONG_AUDIO_MIN_SPEED && speed <= 1.0)) return false;
  if (speed == audio->speed) return true;
  KWF_PATH_HANDLE file(al_clone_path(audio->folder));
  if (!file) return false;
  ALLEGRO_AUDIO_STREAM *stream[SVL_SONG_AUDIO_MAX_STREAMS] = {};
  SVL_STRETCHED_STREAM *stretched[SVL_SONG_AUDIO_MAX_STREAMS] = {};
  bool opened = true;
  for (int slot = 0; slot < SVL_SONG_AUDIO_MAX_STREAMS && opened; slot++)
    if (audio->stream[slot]) opened = (stream[slot] = open_stem(file.get(), slot, speed, &stretched[slot])) != nullptr;
  if (!opened) {
    for (int slot = 0; slot < SVL_SONG_AUDIO_MAX_STREAMS; slot++) close_stem(stream[slot], stretched[slot]);
    return false;
  }
  int first = first_slot(audio);
  double position = first >= 0 ? slot_start(audio, first) : 0.0;
  ALLEGRO_MIXER *mixer = al_get_default_mixer();
  for (int slot = 0; slot < SVL_SONG_AUDIO_MAX_STREAMS; slot++) {
    if (!stream[slot]) continue;
    al_set_audio_stream_gain(stream[slot], al_get_audio_stream_gain(audio->stream[slot]));
    close_stem(audio->stream[slot], audio->stretched[slot]);
    audio->stream[slot] = stream[slot];
    audio->stretched[slot] = stretched[slot];
    if (mixer) attach(stream[slot], mixer);
  }
  audio->speed = speed;
  svl_set_song_audio_position(audio, position);
  return true;
}

bool svl_set_song_audio_playing(SVL_SONG_AUDIO *audio, bool playing) {
  kwf_debug_message("svl_set_song_audio_playing() enter\n");
  bool ok = true;
  if (playing && !audio->playing)
    ok = start_streams(audio);
  else if (!playing && audio->playing)
    stop_streams(audio);
  if (ok) kwf_debug_message("svl_set_song_audio_playing() exit\n");
  return ok;
}

void svl_set_song_audio_position(SVL_SONG_AUDIO *audio, double seconds) {
  // A playing stream still plays what its decoder read before the seek (from where the
  // mixer stands to where the decoder stood) before the new place is heard.
  int first = first_slot(audio);
  if (first >= 0 && al_get_audio_stream_playing(audio->stream[first])) {
    ALLEGRO_AUDIO_STREAM *stream = audio->stream[first];
    double left_over = std::max(0.0, slot_position(audio, first) - played_position(audio, stream));
    double samples = left_over / audio->speed * al_get_audio_stream_frequency(stream);
    audio->played_from_samples = al_get_audio_stream_played_samples(stream) + static_cast<uint64_t>(std::llround(samples));
  } else {
    audio->played_from_samples = 0;
  }
  audio->played_from_seconds = seconds;
  for (int slot = 0; slot < SVL_SONG_AUDIO_MAX_STREAMS; slot++) {
    if (audio->stretched[slot])
      svl_seek_stretched_stream(audio->stretched[slot], seconds);
    else if (audio->stream[slot])
      al_seek_audio_stream_secs(audio->stream[slot], seconds);
  }
}

double svl_get_song_audio_position(const SVL_SONG_AUDIO *audio) {
  int first = first_slot(audio);
  return first >= 0 ? slot_position(audio, first) : 0.0;
}

double svl_get_song_audio_played_position(const SVL_SONG_AUDIO *audio) {
  if (audio->position_source) return audio->position_source(audio);
  int first = first_slot(audio);
  if (!audio->playing || first < 0 || !al_get_audio_stream_playing(audio->stream[first])) return -1.0;
  // A stream that has run dry reads 0 until its decoder catches up again.
  if (al_get_audio_stream_played_samples(audio->stream[first]) == 0) return -1.0;
  return played_position(audio, audio->stream[first]);
}

double svl_get_song_audio_length(const SVL_SONG_AUDIO *audio) {
  int first = first_slot(audio);
  return first >= 0 ? slot_length(audio, first) : 0.0;
}

void svl_set_song_audio_loop(SVL_SONG_AUDIO *audio, double start, double end) {
  for (ALLEGRO_AUDIO_STREAM *stream : audio->stream)
    if (stream) al_set_audio_stream_loop_secs(stream, start, end);
}

bool svl_set_song_audio_stream_gain(SVL_SONG_AUDIO *audio, int slot, float gain) {
  if (slot < 0 || slot >= SVL_SONG_AUDIO_MAX_STREAMS || !audio->stream[slot]) return false;
  return al_set_audio_stream_gain(audio->stream[slot], gain);
}
