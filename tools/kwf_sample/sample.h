// kwf-sample: shows the framework's media services, one scene per feature. Each scene
// starts, runs every logic tick, draws every frame and finishes through the functions
// of its SAMPLE_SCENE; another feature is another scene in the table in main.cpp.
// Depends on the framework (kwf/).
#pragma once
#include <allegro5/allegro.h>

#include "kwf/font.h"

constexpr int SAMPLE_WIDTH = 960;   // the virtual screen
constexpr int SAMPLE_HEIGHT = 540;

// What every scene may read: the clock and the framework font all text is written in.
struct SAMPLE {
  int tick;        // logic ticks since the start
  KWF_FONT *font;  // a managed resource: read it through this field every frame
};

struct SAMPLE_SCENE {
  const char *name;
  bool (*start)(SAMPLE *sample);  // false: the scene could not start and is left out
  void (*logic)(SAMPLE *sample);
  void (*render)(const SAMPLE *sample);
  void (*finish)(SAMPLE *sample);
};

extern const SAMPLE_SCENE text_scene;    // text_scene.cpp
extern const SAMPLE_SCENE sprite_scene;  // sprite_scene.cpp
extern const SAMPLE_SCENE sound_scene;   // sound_scene.cpp

// A scene's heading, in the sample's heading colour.
void draw_heading(const SAMPLE *sample, float x, float y, const char *text);
