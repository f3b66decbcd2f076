// Sound effects: samples at once or through a polled queue, and positional pan and gain.
// Depends on Allegro's audio add-on and kwf/kwf (kwf_flags).
#include "kwf/sound.h"

#include <cmath>

#include "kwf/kwf.h"

ALLEGRO_SAMPLE *kwf_sample_queue[KWF_MAX_QUEUED_SAMPLES];
int kwf_queued_samples = 0;
ALLEGRO_SAMPLE_INSTANCE *kwf_queue_sample_instance = nullptr;
ALLEGRO_SAMPLE_ID kwf_sample_id;

namespace {

float kwf_sound_volume = 1.0f;

bool audio_on() { return kwf_flags & KWF_WANT_AUDIO; }

// Starts the oldest queued sample; the queue moves up whether or not it could start.
void start_next_sample() {
  ALLEGRO_SAMPLE_INSTANCE *instance = al_create_sample_instance(kwf_sample_queue[0]);
  ALLEGRO_MIXER *mixer = al_get_default_mixer();
  if (instance) {
    al_set_sample_instance_gain(instance, kwf_sound_volume);
    al_set_sample_instance_speed(instance, 1.0f);
    al_set_sample_instance_pan(instance, 0.0f);
    al_set_sample_instance_playmode(instance, ALLEGRO_PLAYMODE_ONCE);
    if (mixer && al_attach_sample_instance_to_mixer(instance, mixer) &&
        al_play_sample_instance(instance)) {
      kwf_queue_sample_instance = instance;
    } else {
      al_destroy_sample_instance(instance);
    }
  }
  for (int i = 1; i < kwf_queued_samples; i++) kwf_sample_queue[i - 1] = kwf_sample_queue[i];
  kwf_sample_queue[--kwf_queued_samples] = nullptr;
}

}  // namespace

void kwf_set_sound_volume(float volume) { kwf_sound_volume = volume; }

float kwf_get_sound_volume(void) { return kwf_sound_volume; }

bool kwf_play_sample(ALLEGRO_SAMPLE *sample, float volume, float pan, float speed) {
  if (!audio_on() || !sample) return false;
  return al_play_sample(sample, volume * kwf_sound_volume, pan, speed, ALLEGRO_PLAYMODE_ONCE,
                        &kwf_sample_id);
}

bool kwf_queue_sample(ALLEGRO_SAMPLE *sample) {
  if (!audio_on() || !sample || kwf_queued_samples >= KWF_MAX_QUEUED_SAMPLES) return false;
  kwf_sample_queue[kwf_queued_samples++] = sample;
  return true;
}

void kwf_poll_sound_queue(void) {
  if (!audio_on()) return;
  if (kwf_queue_sample_instance) {
    if (al_get_sample_instance_playing(kwf_queue_sample_instance)) return;
    al_destroy_sample_instance(kwf_queue_sample_instance);
    kwf_queue_sample_instance = nullptr;
  }
  if (kwf_queued_samples > 0) start_next_sample();
}

void kwf_clear_sample_queue(void) {
  if (!audio_on()) return;
  for (ALLEGRO_SAMPLE *&sample : kwf_sample_queue) sample = nullptr;
  kwf_queued_samples = 0;
  if (kwf_queue_sample_instance) {
    al_stop_sample_instance(kwf_queue_sample_instance);
    al_destroy_sample_instance(kwf_queue_sample_instance);
    kwf_queue_sample_instance = nullptr;
  }
}

ALLEGRO_SAMPLE_INSTANCE *kwf_get_queue_sample(void) { return nullptr; }

float kwf_get_sound_position(float listener_x, float listener_y, float source_x, float source_y) {
  float dx = listener_x - source_x, dy = listener_y - source_y;
  // A sound at the listener's own place has no side.
  if (dx == 0.0f && dy == 0.0f) return 0.0f;
  return static_cast<float>(-std::cos(std::atan2(dy, dx)));
}

float kwf_get_sound_gain(float listener_x, float listener_y, float source_x, float source_y,
                         float range) {
  float distance = std::hypot(listener_x - source_x, listener_y - source_y);
  if (distance > range) return 0.0f;
  // Only distance 0 is within a range of 0, where the division has no value.
  if (range <= 0.0f) return kwf_sound_volume;
  return (1.0f - distance / range) * kwf_sound_volume;
}
