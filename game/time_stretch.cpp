// Time-stretched song audio: a feeding thread decodes the stem, passes it through the
// time stretcher and fills the audio stream's free buffers; a mutex guards the decoder
// and the stretcher against seeks from the main thread.
// The stretcher is SoundTouch: its overlap-add stretching keeps music clean enough at half
// speed for practice, takes a small share of a core per stem even on a loaded two-core
// machine, adds a latency of about a tenth of a second that the stream's position
// accounts for, and is LGPL (linked dynamically, it leaves the game's licence free),
// where the finer phase-vocoder alternative costs several times the processor time and
// is GPL.
// Depends on Allegro (audio streams, threads, mutexes), libvorbisfile and SoundTouch.
#include "game/time_stretch.h"

#include <algorithm>
#include <new>
#include <vector>

#include <SoundTouch.h>
#include <vorbis/vorbisfile.h>

#include "game/song_audio.h"  // the stream buffers, as the song's own streams have

namespace {

constexpr int DECODE_FRAMES = 1024;          // frames decoded at a time
constexpr double FEED_POLL_SECONDS = 0.005;  // the thread looks for free buffers this often

}  // namespace

struct SVL_STRETCHED_STREAM {
  OggVorbis_File file;
  soundtouch::SoundTouch stretcher;
  ALLEGRO_AUDIO_STREAM *stream;
  ALLEGRO_EVENT_QUEUE *queue;  // the stream's buffer events, which wake the thread
  ALLEGRO_MUTEX *mutex;        // guards everything below and the decoder and stretcher
  ALLEGRO_THREAD *thread;
  int channels;
  long rate;
  double speed;
  double length;
  double from_seconds;   // song time of the last seek
  uint64_t fed_frames;   // frames fed into the stream since then
  bool at_end;           // the decoder reached the end and the stretcher was flushed
};

namespace {

// Decodes more of the stem into the stretcher; at the end, flushes the stretcher once.
void decode_more(SVL_STRETCHED_STREAM *s) {
  float **planes = nullptr;
  int section = 0;
  long frames = ov_read_float(&s->file, &planes, DECODE_FRAMES, &section);
  if (frames <= 0) {
    // The end, or a damaged page: what was decoded plays out, then silence.
    s->stretcher.flush();
    s->at_end = true;
    return;
  }
  std::vector<float> interleaved(static_cast<size_t>(frames) * static_cast<size_t>(s->channels));
  for (long i = 0; i < frames; i++)
    for (int c = 0; c < s->channels; c++) interleaved[static_cast<size_t>(i * s->channels + c)] = planes[c][i];
  s->stretcher.putSamples(interleaved.data(), static_cast<unsigned int>(frames));
}

void fill(SVL_STRETCHED_STREAM *s, float *buffer) {
  unsigned int filled = 0;
  while (filled < SVL_SONG_AUDIO_BUFFER_SAMPLES) {
    if (s->stretcher.numSamples() == 0) {
      if (s->at_end) break;
      decode_more(s);
      continue;
    }
    filled += s->stretcher.receiveSamples(buffer + filled * static_cast<unsigned int>(s->channels),
                                          SVL_SONG_AUDIO_BUFFER_SAMPLES - filled);
  }
  std::fill(buffer + filled * static_cast<unsigned int>(s->channels),
            buffer + SVL_SONG_AUDIO_BUFFER_SAMPLES * static_cast<unsigned int>(s->channels), 0.0f);
  s->fed_frames += SVL_SONG_AUDIO_BUFFER_SAMPLES;
}

void *feed(ALLEGRO_THREAD *thread, void *data) {
  auto *s = static_cast<SVL_STRETCHED_STREAM *>(data);
  while (!al_get_thread_should_stop(thread)) {
    ALLEGRO_EVENT event;
    al_wait_for_event_timed(s->queue, &event, FEED_POLL_SECONDS);
    al_lock_mutex(s->mutex);
    while (void *buffer = al_get_audio_stream_fragment(s->stream)) {
      fill(s, static_cast<float *>(buffer));
      al_set_audio_stream_fragment(s->stream, buffer);
    }
    al_unlock_mutex(s->mutex);
  }
  return nullptr;
}

}  // namespace

SVL_STRETCHED_STREAM *svl_create_stretched_stream(const char *path, double speed) {
  if (!(speed > 0.0 && speed <= 1.0)) return nullptr;
  auto *s = new (std::nothrow) SVL_STRETCHED_STREAM();
  if (!s) return nullptr;
  if (ov_fopen(path, &s->file) != 0) {
    delete s;
    return nullptr;
  }
  const vorbis_info *info = ov_info(&s->file, -1);
  s->channels = info ? info->channels : 0;
  s->rate = info ? info->rate : 0;
  s->speed = speed;
  double total = ov_time_total(&s->file, -1);
  s->length = total > 0.0 ? total : 0.0;
  if (s->channels < 1 || s->channels > 2 || s->rate <= 0) {
    ov_clear(&s->file);
    delete s;
    return nullptr;
  }
  s->stretcher.setSampleRate(static_cast<unsigned int>(s->rate));
  s->stretcher.setChannels(static_cast<unsigned int>(s->channels));
  s->stretcher.setTempo(speed);
  s->stream = al_create_audio_stream(SVL_SONG_AUDIO_STREAM_BUFFERS, SVL_SONG_AUDIO_BUFFER_SAMPLES, static_cast<unsigned int>(s->rate),
                                     ALLEGRO_AUDIO_DEPTH_FLOAT32,
                                     s->channels == 1 ? ALLEGRO_CHANNEL_CONF_1 : ALLEGRO_CHANNEL_CONF_2);
  s->queue = al_create_event_queue();
  s->mutex = al_create_mutex();
  if (s->stream) al_set_audio_stream_playing(s->stream, false);
  if (s->stream && s->queue) al_register_event_source(s->queue, al_get_audio_stream_event_source(s->stream));
  s->thread = s->stream && s->queue && s->mutex ? al_create_thread(feed, s) : nullptr;
  if (!s->thread) {
    svl_destroy_stretched_stream(s);
    return nullptr;
  }
  al_start_thread(s->thread);
  return s;
}

void svl_destroy_stretched_stream(SVL_STRETCHED_STREAM *s) {
  if (!s) return;
  if (s->thread) al_destroy_thread(s->thread);  // joins it
  if (s->stream) al_destroy_audio_stream(s->stream);
  if (s->queue) al_destroy_event_queue(s->queue);
  if (s->mutex) al_destroy_mutex(s->mutex);
  ov_clear(&s->file);
  delete s;
}

ALLEGRO_AUDIO_STREAM *svl_get_stretched_stream_audio(const SVL_STRETCHED_STREAM *s) { return s->stream; }

bool svl_seek_stretched_stream(SVL_STRETCHED_STREAM *s, double seconds) {
  al_lock_mutex(s->mutex);
  bool sought = ov_time_seek(&s->file, std::max(0.0, seconds)) == 0;
  if (sought) {
    s->stretcher.clear();
    s->at_end = false;
    s->from_seconds = std::max(0.0, seconds);
    s->fed_frames = 0;
    // Stopping a stopped stream hands back its buffers, filled from before the seek.
    if (!al_get_audio_stream_playing(s->stream)) al_set_audio_stream_playing(s->stream, false);
  }
  al_unlock_mutex(s->mutex);
  return sought;
}

double svl_get_stretched_stream_position(const SVL_STRETCHED_STREAM *s) {
  al_lock_mutex(s->mutex);
  double seconds = s->from_seconds + static_cast<double>(s->fed_frames) / static_cast<double>(s->rate) * s->speed;
  al_unlock_mutex(s->mutex);
  // Past the end the stream is fed silence, which is no part of the song.
  return s->length > 0.0 ? std::min(seconds, s->length) : seconds;
}

double svl_get_stretched_stream_queued_position(const SVL_STRETCHED_STREAM *s) {
  al_lock_mutex(s->mutex);
  uint64_t queued = static_cast<uint64_t>(SVL_SONG_AUDIO_STREAM_BUFFERS - al_get_available_audio_stream_fragments(s->stream)) *
                    SVL_SONG_AUDIO_BUFFER_SAMPLES;
  uint64_t heard = s->fed_frames > queued ? s->fed_frames - queued : 0;
  double seconds = s->from_seconds + static_cast<double>(heard) / static_cast<double>(s->rate) * s->speed;
  al_unlock_mutex(s->mutex);
  return seconds;
}

double svl_get_stretched_stream_length(const SVL_STRETCHED_STREAM *s) { return s->length; }
