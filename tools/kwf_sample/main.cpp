// kwf-sample: starts the framework with a window and audio, makes a framework font from
// the game's TrueType font, runs the scenes until the window is closed, Escape is
// pressed or the given number of ticks has passed, and can save the last frame.
// Usage: kwf-sample [--ticks N] [--screenshot FILE.png]
// Depends on the framework (kwf/) and the scenes beside it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kwf/kwf.h"
#include "kwf/resource.h"
#include "tools/kwf_sample/sample.h"

namespace {

constexpr const char *TITLE = "KWF Sample";
constexpr const char *FONT_SOURCE = "data/teen.ttf";
constexpr int FONT_SIZE = 26;
constexpr int FLAGS = KWF_WANT_KEYBOARD | KWF_WANT_MOUSE | KWF_WANT_AUDIO | KWF_KEEP_ASPECT;

const SAMPLE_SCENE *const SCENES[] = {&text_scene, &sprite_scene, &sound_scene};
constexpr int SCENE_COUNT = sizeof SCENES / sizeof SCENES[0];

SAMPLE sample;
bool scene_running[SCENE_COUNT];
int quit_after_ticks = 0;       // 0: run until closed
std::string screenshot_path;    // saved from the last frame when set
bool screenshot_failed = false;

void logic(void *) {
  sample.tick++;
  if (kwf_key[ALLEGRO_KEY_ESCAPE]) kwf_exit();
  for (int i = 0; i < SCENE_COUNT; i++)
    if (scene_running[i]) SCENES[i]->logic(&sample);
}

void render(void *) {
  al_clear_to_color(al_map_rgb(24, 28, 44));
  for (int i = 0; i < SCENE_COUNT; i++)
    if (scene_running[i]) SCENES[i]->render(&sample);
  if (quit_after_ticks <= 0 || sample.tick < quit_after_ticks) return;
  if (!screenshot_path.empty()) {
    screenshot_failed = !al_save_bitmap(screenshot_path.c_str(), al_get_backbuffer(kwf_display));
    std::printf("screenshot: %s\n", screenshot_failed ? "failed" : screenshot_path.c_str());
  }
  kwf_exit();
}

bool parse_arguments(int argc, char **argv) {
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--ticks") == 0 && i + 1 < argc) {
      quit_after_ticks = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
      screenshot_path = argv[++i];
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

void draw_heading(const SAMPLE *sample, float x, float y, const char *text) {
  kwf_draw_text(sample->font, al_map_rgb(255, 210, 90), x, y, 0, 0, 0, 0, text);
}

int main(int argc, char **argv) {
  if (!parse_arguments(argc, argv)) {
    std::printf("usage: kwf-sample [--ticks N] [--screenshot FILE.png]\n");
    return 2;
  }
  if (!kwf_initialize(TITLE, SAMPLE_WIDTH, SAMPLE_HEIGHT, 60, logic, render, FLAGS, nullptr)) {
    std::printf("kwf-sample: the framework did not start\n");
    return 1;
  }
  // Through the resource manager, so the font comes back after the display is lost.
  if (!kwf_load_resource(reinterpret_cast<void **>(&sample.font), KWF_RESOURCE_TYPE_GENERATED_FONT,
                         FONT_SOURCE, FONT_SIZE, KWF_FONT_OUTLINE, 0)) {
    std::printf("kwf-sample: could not make a font from %s\n", FONT_SOURCE);
    kwf_finish();
    return 1;
  }
  for (int i = 0; i < SCENE_COUNT; i++) {
    scene_running[i] = SCENES[i]->start(&sample);
    if (!scene_running[i]) std::printf("kwf-sample: scene \"%s\" did not start\n", SCENES[i]->name);
  }
  kwf_run();
  for (int i = SCENE_COUNT - 1; i >= 0; i--)
    if (scene_running[i]) SCENES[i]->finish(&sample);
  kwf_destroy_resource(sample.font);
  kwf_finish();
  return screenshot_failed ? 1 : 0;
}
