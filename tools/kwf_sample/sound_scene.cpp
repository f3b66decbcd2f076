// Sound scene: background music written by the sample itself (a looping arpeggio with a
// settings file beside it) that fades out after a while, a short arpeggio through the
// sample queue, and plucks played at once from the left and the right.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <allegro5/allegro_audio.h>

#include "kwf/kwf.h"
#include "kwf/music.h"
#include "kwf/sound.h"
#include "tools/demo_songs/vorbis_writer.h"
#include "tools/kwf_sample/sample.h"

namespace {

constexpr int RATE = 44100;
constexpr double MUSIC_SECONDS = 4.0;
constexpr const char *MUSIC_FILE = "kwf-sample-music.ogg";
// Loops the whole arpeggio and plays it a little quieter than the effects.
constexpr const char *MUSIC_SETTINGS = "[loop]\nstart = 0\nend = 4\n[settings]\ngain = 0.8\n";
constexpr const char *SETTINGS_FILE = "kwf-sample-music.ini";
constexpr int FADE_TICK = 90;        // the music fades out from here
// Steps of speed / 50 = 1, one a second: the music keeps its gain of 0.8 for a second and
// the first step ends it, well inside the ticks a short run shows.
constexpr float FADE_SPEED = 50.0f;
constexpr int PLUCK_EVERY = 40;      // ticks between plucks played at once
constexpr float HEARING_RANGE = 600; // virtual units
constexpr double PLUCK_HZ[] = {329.63, 392.00, 493.88};  // E, G, B
constexpr int PLUCKS = 3;
constexpr float LEFT = 40, TOP = 400;

ALLEGRO_SAMPLE *pluck[PLUCKS];
bool audio = false;
bool fading = false;
int last_state = -1;
int plucks_played = 0;

// A plucked string: a decaying tone with two overtones.
std::vector<float> pluck_wave(double hz, double seconds) {
  std::vector<float> wave(static_cast<size_t>(seconds * RATE));
  for (size_t n = 0; n < wave.size(); n++) {
    double t = static_cast<double>(n) / RATE, phase = 2 * M_PI * hz * t;
    wave[n] = static_cast<float>(std::exp(-4.0 * t) *
                                 (0.6 * std::sin(phase) + 0.25 * std::sin(2 * phase) + 0.1 * std::sin(3 * phase)));
  }
  return wave;
}

// The music: the three notes in turn, one every quarter of a second, up an octave every
// other bar.
std::vector<float> arpeggio() {
  std::vector<float> music(static_cast<size_t>(MUSIC_SECONDS * RATE));
  for (int beat = 0; beat < 16; beat++) {
    double hz = PLUCK_HZ[beat % PLUCKS] * ((beat / 4) % 2 ? 2.0 : 1.0);
    std::vector<float> note = pluck_wave(hz, 0.5);
    size_t at = static_cast<size_t>(beat * 0.25 * RATE);
    for (size_t n = 0; n < note.size() && at + n < music.size(); n++) music[at + n] += 0.5f * note[n];
  }
  return music;
}

ALLEGRO_SAMPLE *make_sample(const std::vector<float> &wave) {
  auto *buffer = static_cast<float *>(al_malloc(wave.size() * sizeof(float)));
  if (!buffer) return nullptr;
  std::copy(wave.begin(), wave.end(), buffer);
  ALLEGRO_SAMPLE *sample = al_create_sample(buffer, static_cast<unsigned>(wave.size()), RATE,
                                            ALLEGRO_AUDIO_DEPTH_FLOAT32, ALLEGRO_CHANNEL_CONF_1, true);
  if (!sample) al_free(buffer);
  return sample;
}

std::string data_file(const char *name) {
  return std::string(al_path_cstr(kwf_data_path, ALLEGRO_NATIVE_PATH_SEP)) + name;
}

bool write_music() {
  std::FILE *settings = std::fopen(data_file(SETTINGS_FILE).c_str(), "wb");
  if (!settings) return false;
  bool ok = std::fputs(MUSIC_SETTINGS, settings) >= 0;
  ok = (std::fclose(settings) == 0) && ok;
  return ok && write_vorbis(data_file(MUSIC_FILE).c_str(), arpeggio(), RATE);
}

const char *state_name(int state) {
  switch (state) {
    case KWF_MUSIC_LOADING: return "loading";
    case KWF_MUSIC_PLAYING: return fading ? "fading" : "playing";
    case KWF_MUSIC_PAUSED: return "paused";
    default: return "stopped";
  }
}

void finish(SAMPLE *) {
  if (!audio) return;
  kwf_stop_music();
  kwf_clear_sample_queue();
  al_stop_samples();
  for (ALLEGRO_SAMPLE *&sample : pluck) {
    al_destroy_sample(sample);
    sample = nullptr;
  }
}

bool start(SAMPLE *sample) {
  audio = kwf_flags & KWF_WANT_AUDIO;
  if (!audio) {
    std::printf("music: no audio\n");
    return true;
  }
  bool ok = true;
  for (int i = 0; ok && i < PLUCKS; i++) {
    pluck[i] = make_sample(pluck_wave(PLUCK_HZ[i], 0.6));
    ok = pluck[i] && kwf_queue_sample(pluck[i]);
  }
  if (ok) std::printf("effects: %d queued\n", PLUCKS);
  if (ok && !(write_music() && kwf_play_music(data_file(MUSIC_FILE).c_str()))) {
    std::printf("music: could not start\n");
    ok = false;
  }
  if (!ok) finish(sample);
  return ok;
}

void logic(SAMPLE *sample) {
  if (!audio) return;
  kwf_poll_sound_queue();
  int state = kwf_get_music_state();
  if (sample->tick == FADE_TICK && kwf_fade_out_music(FADE_SPEED)) {
    fading = true;
    last_state = -1;  // say so at once
  }
  if (state == KWF_MUSIC_STOPPED) fading = false;
  if (state != last_state) std::printf("music: %s\n", state_name(state));
  last_state = state;
  if (sample->tick % PLUCK_EVERY == 0) {
    // From the left and the right in turn, heard from the middle of the screen.
    float listener_x = SAMPLE_WIDTH / 2.0f, listener_y = SAMPLE_HEIGHT / 2.0f;
    float source_x = listener_x + (plucks_played % 2 ? 300.0f : -300.0f);
    float pan = kwf_get_sound_position(listener_x, listener_y, source_x, listener_y);
    float gain = kwf_get_sound_gain(listener_x, listener_y, source_x, listener_y, HEARING_RANGE);
    if (kwf_play_sample(pluck[plucks_played % PLUCKS], gain, pan, 1.0f)) plucks_played++;
  }
}

void render(const SAMPLE *sample) {
  ALLEGRO_COLOR white = al_map_rgb(255, 255, 255);
  draw_heading(sample, LEFT, TOP, "Music and sound");
  if (!audio) {
    kwf_draw_text(sample->font, white, LEFT, TOP + 36, 0, 0, 0, 0, "No audio on this machine");
    return;
  }
  kwf_draw_textf(sample->font, white, LEFT, TOP + 36, 0, 0, 0, 0, "Music: %s", state_name(last_state));
  kwf_draw_textf(sample->font, white, LEFT, TOP + 70, 0, 0, 0, 0, "Plucks: %d, queued: %d", plucks_played,
                 kwf_queued_samples);
}

}  // namespace

const SAMPLE_SCENE sound_scene = {"sound", MEDIA_PAGE, start, logic, render, finish};
