// Sound effects: samples played at once, or through a queue of up to 32 samples played
// one after another as the application polls it; and the stereo pan and distance gain
// of a sound source heard at a listener. Meant for one thread (the main thread).
// Depends on Allegro's audio add-on (samples, sample instances, the default mixer) and
// kwf/kwf (kwf_flags: nothing plays unless the framework started with audio).
#pragma once
#include <allegro5/allegro.h>
#include <allegro5/allegro_audio.h>

constexpr int KWF_MAX_QUEUED_SAMPLES = 32;

// The queue, oldest first, and the queue's sample instance now playing (read them; the
// functions below change them). Queued samples stay the caller's and must live until
// they have played or the queue was cleared.
extern ALLEGRO_SAMPLE *kwf_sample_queue[KWF_MAX_QUEUED_SAMPLES];
extern int kwf_queued_samples;
extern ALLEGRO_SAMPLE_INSTANCE *kwf_queue_sample_instance;
// Identifier of the last sample played at once.
extern ALLEGRO_SAMPLE_ID kwf_sample_id;

// Volume factor of every sound effect (1.0 at start).
void kwf_set_sound_volume(float volume);
float kwf_get_sound_volume(void);

// Plays the sample once at gain volume x the sound volume, with pan (-1 left .. +1
// right) and speed, on the default mixer's sample voices; false when audio is off, the
// sample is null or no voice is free.
bool kwf_play_sample(ALLEGRO_SAMPLE *sample, float volume, float pan, float speed);
// Appends the sample to the queue; false (queue unchanged) when audio is off, the sample
// is null or 32 are queued.
bool kwf_queue_sample(ALLEGRO_SAMPLE *sample);
// Advances the queue: once the playing sample has ended, the oldest queued one starts
// (at the sound volume, centred, once). Call it regularly, e.g. every tick.
void kwf_poll_sound_queue(void);
// Empties the queue and stops and destroys the queue's playing sample instance.
void kwf_clear_sample_queue(void);
// Always null: the queue's instance is not handed out.
ALLEGRO_SAMPLE_INSTANCE *kwf_get_queue_sample(void);

// Pan of a sound at the source heard at the listener: -cos of the direction from the
// source to the listener (-1 left, +1 right); 0 when both are at the same point.
float kwf_get_sound_position(float listener_x, float listener_y, float source_x, float source_y);
// Gain of that sound: 0 beyond range, else (1 - distance / range) x the sound volume
// (the full sound volume at distance 0, also for a range of 0).
float kwf_get_sound_gain(float listener_x, float listener_y, float source_x, float source_y,
                         float range);
