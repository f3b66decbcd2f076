// Background music on a thread of its own: per-file loop settings, volume, pause,
// resume and fades. Every use of the stream happens under kwf_music_mutex, and a fade
// is cancelled and waited for before the music it fades is stopped or replaced. A fade
// steps on the events of its clock (an Allegro timer unless one was set), which its
// thread waits for on an event queue of its own.
// Depends on Allegro's audio and codec add-ons, threads, mutexes and configuration
// files, kwf/config_table (loading them) and kwf/kwf (kwf_flags).
#include "kwf/music.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>  // strcasecmp

#include "kwf/config_table.h"
#include "kwf/handle.h"
#include "kwf/kwf.h"

namespace {

constexpr size_t STREAM_BUFFERS = 4;
constexpr unsigned int STREAM_BUFFER_SAMPLES = 4096;
// A fade falls by speed / 50 at every step and steps once per 1 / step seconds, so a
// faster fade takes both larger and more frequent steps.
constexpr float FADE_STEP_DIVISOR = 50.0f;
// Steps come at most this often: a faster clock would flood the fade's queue with
// events, and a fade that fast is over at its first step from any gain up to 1000.
constexpr double SHORTEST_FADE_PERIOD = 0.001;
// Emitted to a fade's queue to end it before its time.
constexpr ALLEGRO_EVENT_TYPE FADE_END_EVENT = ALLEGRO_GET_EVENT_TYPE('K', 'w', 'f', 'E');
// A real settings file holds a handful of lines; anything far larger is ignored.
constexpr int64_t MAX_SETTINGS_SIZE = 1 << 20;
// Tracker modules loop as a whole: their own loop structure decides where.
constexpr const char *MODULE_EXTENSIONS[] = {".xm", ".it", ".mod", ".s3m"};

}  // namespace

ALLEGRO_AUDIO_STREAM *kwf_stream = nullptr;
ALLEGRO_MUTEX *kwf_music_mutex = nullptr;
float kwf_music_gain = 1.0f;

namespace {

int kwf_music_state = KWF_MUSIC_STOPPED;
ALLEGRO_MUTEX *kwf_music_state_mutex = nullptr;
ALLEGRO_THREAD *kwf_music_thread = nullptr;
char kwf_music_thread_fn[KWF_MUSIC_PATH_SIZE];
const ALLEGRO_FILE_INTERFACE *kwf_music_thread_file_interface = nullptr;
// The following are guarded by kwf_music_mutex once it exists.
float kwf_music_volume = 1.0f;
float kwf_new_music_volume = 1.0f;
bool kwf_music_looping_disabled = false;
float kwf_music_fade_speed = 0.0f;
float kwf_music_target_volume = 1.0f;

// The default fade clock: an Allegro timer, one at a time (a fade is waited for before
// the next one starts).
ALLEGRO_TIMER *fade_timer = nullptr;

ALLEGRO_EVENT_SOURCE *start_fade_timer(double period, void *) {
  fade_timer = al_create_timer(period);
  if (!fade_timer) return nullptr;
  al_start_timer(fade_timer);
  return al_get_timer_event_source(fade_timer);
}

void stop_fade_timer(ALLEGRO_EVENT_SOURCE *, void *) {
  al_destroy_timer(fade_timer);
  fade_timer = nullptr;
}

constexpr KWF_MUSIC_FADE_CLOCK TIMER_CLOCK = {start_fade_timer, stop_fade_timer, nullptr};
KWF_MUSIC_FADE_CLOCK fade_clock = TIMER_CLOCK;

// The fade in progress, or finished and not yet waited for. Made and released by the
// caller's thread; its thread reads it while it runs and stops its clock when it ends.
struct FADE {
  ALLEGRO_THREAD *thread;
  ALLEGRO_EVENT_QUEUE *queue;
  ALLEGRO_EVENT_SOURCE end;     // FADE_END_EVENT here ends the fade early
  ALLEGRO_EVENT_SOURCE *steps;  // one event per step, from the clock
  KWF_MUSIC_FADE_CLOCK clock;   // the clock it started, which it stops
};
FADE fade = {};

// Holds kwf_music_mutex for a scope, when it exists.
struct MusicLock {
  ALLEGRO_MUTEX *mutex;
  MusicLock() : mutex(kwf_music_mutex) {
    if (mutex) al_lock_mutex(mutex);
  }
  ~MusicLock() {
    if (mutex) al_unlock_mutex(mutex);
  }
  MusicLock(const MusicLock &) = delete;
  MusicLock &operator=(const MusicLock &) = delete;
};

bool kwf_set_music_state(int state) {
  if (!kwf_music_state_mutex) kwf_music_state_mutex = al_create_mutex();
  if (!kwf_music_state_mutex) return false;
  al_lock_mutex(kwf_music_state_mutex);
  kwf_music_state = state;
  al_unlock_mutex(kwf_music_state_mutex);
  return true;
}

// Destroys the stream; the caller holds kwf_music_mutex.
void destroy_stream_locked() {
  if (!kwf_stream) return;
  al_destroy_audio_stream(kwf_stream);
  kwf_stream = nullptr;
}

// Frees what a fade was made of once its thread is gone (or never started).
void release_fade() {
  if (fade.queue) al_destroy_event_queue(fade.queue);
  al_destroy_user_event_source(&fade.end);
  fade = {};
}

// Asks the fade thread to end, waits until it has and releases the fade.
void cancel_fade() {
  if (!fade.thread) return;
  ALLEGRO_EVENT end = {};
  end.user.type = FADE_END_EVENT;
  al_emit_user_event(&fade.end, &end, nullptr);
  al_destroy_thread(fade.thread);
  release_fade();
}

// Waits for the music thread to finish opening its file.
void wait_for_music_thread() {
  if (!kwf_music_thread) return;
  al_destroy_thread(kwf_music_thread);
  kwf_music_thread = nullptr;
}

// Pause (false) or resume (true) under the music mutex, so a start in progress comes first.
void set_music_playing(bool playing) {
  if (!kwf_music_mutex) return;
  MusicLock lock;
  if (!kwf_stream) return;
  al_set_audio_stream_playing(kwf_stream, playing);
  kwf_set_music_state(playing ? KWF_MUSIC_PLAYING : KWF_MUSIC_PAUSED);
}

bool is_module(const char *path) {
  const char *name = std::strrchr(path, '/');
  const char *dot = std::strrchr(name ? name : path, '.');
  if (!dot) return false;
  for (const char *extension : MODULE_EXTENSIONS)
    if (std::strcmp(dot, extension) == 0) return true;
  return false;
}

// The settings file beside the music (the extension replaced by ".ini"), read with the
// thread's file interface; null when missing, unreadable or far too large.
ALLEGRO_CONFIG *load_music_settings(const char *path) {
  KWF_PATH_HANDLE ini(al_create_path(path));
  if (!ini) return nullptr;
  al_set_path_extension(ini.get(), ".ini");
  return kwf_load_config_file(al_path_cstr(ini.get(), ALLEGRO_NATIVE_PATH_SEP), MAX_SETTINGS_SIZE,
                              nullptr);
}

// A decimal setting; false when it is absent or not a number.
bool settings_number(const ALLEGRO_CONFIG *config, const char *section, const char *key,
                     double *value) {
  const char *text = config ? al_get_config_value(config, section, key) : nullptr;
  if (!text) return false;
  char *end = nullptr;
  *value = std::strtod(text, &end);
  return end != text && !std::isnan(*value);
}

// Play mode and loop points from the settings and the file's kind; see the header.
void configure_looping(ALLEGRO_AUDIO_STREAM *stream, const ALLEGRO_CONFIG *config,
                       const char *path) {
  const char *disabled = config ? al_get_config_value(config, "loop", "disabled") : nullptr;
  if (kwf_music_looping_disabled || (disabled && strcasecmp(disabled, "true") == 0)) {
    al_set_audio_stream_playmode(stream, ALLEGRO_PLAYMODE_ONCE);
    return;
  }
  al_set_audio_stream_playmode(stream, ALLEGRO_PLAYMODE_LOOP);
  double start = 0.0, end = 0.0;
  if (settings_number(config, "loop", "start", &start) &&
      settings_number(config, "loop", "end", &end) && start >= 0.0 && start < end &&
      std::isfinite(end) &&
      al_set_audio_stream_loop_secs(stream, start, end))
    return;
  if (is_module(path)) return;
  al_set_audio_stream_loop_secs(stream, 0.0, al_get_audio_stream_length_secs(stream));
}

float settings_gain(const ALLEGRO_CONFIG *config) {
  double gain = 1.0;
  if (!settings_number(config, "settings", "gain", &gain)) return 1.0f;
  return static_cast<float>(std::clamp(gain, 0.0, static_cast<double>(KWF_MUSIC_MAX_GAIN)));
}

void *kwf_play_music_thread(ALLEGRO_THREAD *, void *) {
  MusicLock lock;
  kwf_music_gain = 1.0f;
  destroy_stream_locked();
  al_set_new_file_interface(kwf_music_thread_file_interface);
  ALLEGRO_AUDIO_STREAM *stream =
      al_load_audio_stream(kwf_music_thread_fn, STREAM_BUFFERS, STREAM_BUFFER_SAMPLES);
  if (!stream) {
    kwf_set_music_state(KWF_MUSIC_STOPPED);
    return nullptr;
  }
  ALLEGRO_CONFIG *config = load_music_settings(kwf_music_thread_fn);
  configure_looping(stream, config, kwf_music_thread_fn);
  kwf_music_gain = settings_gain(config);
  al_destroy_config(config);
  kwf_music_volume = kwf_new_music_volume;
  al_set_audio_stream_gain(stream, kwf_music_volume * kwf_music_gain);
  ALLEGRO_MIXER *mixer = al_get_default_mixer();
  if (!mixer || !al_attach_audio_stream_to_mixer(stream, mixer)) {
    al_destroy_audio_stream(stream);
    kwf_set_music_state(KWF_MUSIC_STOPPED);
    return nullptr;
  }
  kwf_stream = stream;
  // Set before the lock is let go, so that a pause waiting for it comes after.
  kwf_set_music_state(KWF_MUSIC_PLAYING);
  return nullptr;
}

// One step of the fade: the gain becomes the fade's volume, which then falls by the
// step. True when the volume has run out and the music is stopped.
bool step_fade() {
  MusicLock lock;
  if (kwf_stream) al_set_audio_stream_gain(kwf_stream, kwf_music_target_volume);
  kwf_music_target_volume -= kwf_music_fade_speed / FADE_STEP_DIVISOR;
  if (kwf_music_target_volume > 0.0f) return false;
  destroy_stream_locked();
  kwf_set_music_state(KWF_MUSIC_STOPPED);
  return true;
}

void *kwf_fade_music_thread(ALLEGRO_THREAD *, void *) {
  bool over = false;
  while (!over) {
    ALLEGRO_EVENT event;
    al_wait_for_event(fade.queue, &event);
    over = event.any.source != fade.steps || step_fade();
    // Let go of a step only once it is taken, so a clock that waits for that sees it.
    if (ALLEGRO_EVENT_TYPE_IS_USER(event.type)) al_unref_user_event(&event.user);
  }
  fade.clock.stop(fade.steps, fade.clock.data);
  return nullptr;
}

}  // namespace

bool kwf_play_music(const char *path) {
  if (!(kwf_flags & KWF_WANT_AUDIO) || !path || std::strlen(path) >= KWF_MUSIC_PATH_SIZE) return false;
  wait_for_music_thread();
  cancel_fade();
  if (!kwf_music_mutex) kwf_music_mutex = al_create_mutex();
  if (!kwf_music_mutex) {
    kwf_set_music_state(KWF_MUSIC_STOPPED);
    return false;
  }
  std::strcpy(kwf_music_thread_fn, path);
  kwf_music_thread_file_interface = al_get_new_file_interface();
  if (!kwf_set_music_state(KWF_MUSIC_LOADING)) return false;
  kwf_music_thread = al_create_thread(kwf_play_music_thread, nullptr);
  if (!kwf_music_thread) {
    kwf_set_music_state(KWF_MUSIC_STOPPED);
    return false;
  }
  al_start_thread(kwf_music_thread);
  return true;
}

void kwf_stop_music(void) {
  cancel_fade();
  wait_for_music_thread();
  MusicLock lock;
  if (!kwf_stream) return;
  destroy_stream_locked();
  kwf_set_music_state(KWF_MUSIC_STOPPED);
}

void kwf_pause_music(void) { set_music_playing(false); }

void kwf_resume_music(void) { set_music_playing(true); }

void kwf_set_music_volume(float volume) {
  MusicLock lock;
  kwf_music_volume = volume;
  kwf_new_music_volume = volume;
  if (kwf_stream) al_set_audio_stream_gain(kwf_stream, volume * kwf_music_gain);
}

void kwf_set_new_music_volume(float volume) {
  MusicLock lock;
  kwf_new_music_volume = volume;
}

float kwf_get_music_volume(void) {
  MusicLock lock;
  return kwf_music_volume;
}

bool kwf_fade_out_music(float speed) {
  if (!kwf_music_mutex || !(speed > 0.0f) || !std::isfinite(speed)) return false;
  cancel_fade();
  {
    MusicLock lock;
    if (!kwf_stream) return false;
    kwf_music_fade_speed = speed;
    // Each fade starts where the music stands now, also after an earlier fade.
    kwf_music_target_volume = al_get_audio_stream_gain(kwf_stream);
  }
  double step = static_cast<double>(speed) / FADE_STEP_DIVISOR;
  double period = std::max(1.0 / step, SHORTEST_FADE_PERIOD);
  fade.clock = fade_clock;
  al_init_user_event_source(&fade.end);
  fade.queue = al_create_event_queue();
  if (!fade.queue) {
    release_fade();
    return false;
  }
  al_register_event_source(fade.queue, &fade.end);
  fade.steps = fade.clock.start(period, fade.clock.data);
  if (fade.steps) al_register_event_source(fade.queue, fade.steps);
  fade.thread = fade.steps ? al_create_thread(kwf_fade_music_thread, nullptr) : nullptr;
  if (!fade.thread) {
    if (fade.steps) fade.clock.stop(fade.steps, fade.clock.data);
    release_fade();
    return false;
  }
  al_start_thread(fade.thread);
  return true;
}

void kwf_set_music_fade_clock(const KWF_MUSIC_FADE_CLOCK *clock) {
  fade_clock = clock ? *clock : TIMER_CLOCK;
}

int kwf_get_music_state(void) {
  if (!kwf_music_state_mutex) return KWF_MUSIC_STOPPED;
  al_lock_mutex(kwf_music_state_mutex);
  int state = kwf_music_state;
  al_unlock_mutex(kwf_music_state_mutex);
  return state;
}

void kwf_disable_music_looping(void) {
  MusicLock lock;
  kwf_music_looping_disabled = true;
}
