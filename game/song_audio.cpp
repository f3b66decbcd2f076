// Song audio: loads a song folder's Ogg Vorbis streams and starts them in a single pass
// of the default mixer, using a post-process callback that counts mixer passes.
// Depends on Allegro's audio and codec add-ons and the framework's debug hook.
#include "game/song_audio.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "kwf/debug.h"  // kwf_debug_message

// Streams are read in 8 buffers of 2048 samples (0.37 s at 44.1 kHz, 32 KB a mono stem):
// a decoder thread that a busy machine keeps waiting for a third of a second still
// refills them before the mixer runs dry.
constexpr size_t STREAM_BUFFERS = 8;
constexpr unsigned int STREAM_BUFFER_SAMPLES = 2048;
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

// The stream's length as far as a song can use it: 0 when its end cannot be found (a
// negative length), never more than a day.
static double stream_length(ALLEGRO_AUDIO_STREAM *stream) {
  double length = al_get_audio_stream_length_secs(stream);
  if (!(length > 0.0)) return 0.0;
  return std::min(length, SVL_SONG_AUDIO_MAX_LENGTH_SECONDS);
}

static ALLEGRO_AUDIO_STREAM *first_stream(const SVL_SONG_AUDIO *audio) {
  for (ALLEGRO_AUDIO_STREAM *stream : audio->stream)
    if (stream) return stream;
  return nullptr;
}

// True when every stream's decoder stands where the first one's does.
static bool decoders_agree(const SVL_SONG_AUDIO *audio) {
  ALLEGRO_AUDIO_STREAM *first = first_stream(audio);
  if (!first) return true;
  double position = al_get_audio_stream_position_secs(first);
  for (ALLEGRO_AUDIO_STREAM *stream : audio->stream) {
    if (stream && std::fabs(al_get_audio_stream_position_secs(stream) - position) >
                      SAME_POSITION_SECONDS)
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
  return audio->played_from_seconds + static_cast<double>(played - audio->played_from_samples) / frequency;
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
    last_position = al_get_audio_stream_position_secs(stream);
    // A stopped stream has let go of its buffers and counts its samples from 0 again.
    if (stream == first_stream(audio)) {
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

void svl_prepare_song_audio_output(void) { setenv("PULSE_LATENCY_MSEC", OUTPUT_LATENCY_MS, 0); }

SVL_SONG_AUDIO *svl_load_song_audio(const ALLEGRO_PATH *path) {
  auto *audio = static_cast<SVL_SONG_AUDIO *>(al_calloc(1, sizeof(SVL_SONG_AUDIO)));
  if (!audio) return nullptr;
  std::unique_ptr<ALLEGRO_PATH, decltype(&al_destroy_path)> file(al_clone_path(path),
                                                                  al_destroy_path);
  if (!file) {
    al_free(audio);
    return nullptr;
  }
  for (int slot = 0; slot < 4; slot++) {
    al_set_path_filename(file.get(), stream_file_name[slot]);
    ALLEGRO_AUDIO_STREAM *stream = al_load_audio_stream(
        al_path_cstr(file.get(), ALLEGRO_NATIVE_PATH_SEP), STREAM_BUFFERS, STREAM_BUFFER_SAMPLES);
    if (!stream) continue;
    // Streams come out playing; they must wait for the start that lines them all up.
    // Attached at once (see stop_streams), so that every seek is guarded.
    al_set_audio_stream_playing(stream, false);
    if (ALLEGRO_MIXER *mixer = al_get_default_mixer()) attach(stream, mixer);
    audio->stream[slot] = stream;
    audio->stream_count++;
    audio->length = std::max(audio->length, stream_length(stream));
  }
  return audio;
}

void svl_destroy_song_audio(SVL_SONG_AUDIO *audio) {
  if (!audio) return;
  if (audio->playing) stop_streams(audio);
  for (ALLEGRO_AUDIO_STREAM *stream : audio->stream)
    if (stream) al_destroy_audio_stream(stream);
  al_free(audio);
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
  ALLEGRO_AUDIO_STREAM *first = first_stream(audio);
  if (first && al_get_audio_stream_playing(first)) {
    double heard = played_position(audio, first);
    double left_over = std::max(0.0, al_get_audio_stream_position_secs(first) - heard);
    audio->played_from_samples = al_get_audio_stream_played_samples(first) +
                                 static_cast<uint64_t>(std::llround(left_over * al_get_audio_stream_frequency(first)));
  } else {
    audio->played_from_samples = 0;
  }
  audio->played_from_seconds = seconds;
  for (ALLEGRO_AUDIO_STREAM *stream : audio->stream)
    if (stream) al_seek_audio_stream_secs(stream, seconds);
}

double svl_get_song_audio_position(const SVL_SONG_AUDIO *audio) {
  ALLEGRO_AUDIO_STREAM *stream = first_stream(audio);
  return stream ? al_get_audio_stream_position_secs(stream) : 0.0;
}

double svl_get_song_audio_played_position(const SVL_SONG_AUDIO *audio) {
  if (audio->position_source) return audio->position_source(audio);
  ALLEGRO_AUDIO_STREAM *first = first_stream(audio);
  if (!audio->playing || !first || !al_get_audio_stream_playing(first)) return -1.0;
  return played_position(audio, first);
}

double svl_get_song_audio_length(const SVL_SONG_AUDIO *audio) {
  ALLEGRO_AUDIO_STREAM *stream = first_stream(audio);
  return stream ? stream_length(stream) : 0.0;
}

void svl_set_song_audio_loop(SVL_SONG_AUDIO *audio, double start, double end) {
  for (ALLEGRO_AUDIO_STREAM *stream : audio->stream)
    if (stream) al_set_audio_stream_loop_secs(stream, start, end);
}

bool svl_set_song_audio_stream_gain(SVL_SONG_AUDIO *audio, int slot, float gain) {
  if (slot < 0 || slot >= SVL_SONG_AUDIO_MAX_STREAMS || !audio->stream[slot]) return false;
  return al_set_audio_stream_gain(audio->stream[slot], gain);
}
