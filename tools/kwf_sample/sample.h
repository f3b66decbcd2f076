// kwf-sample: shows the framework's services, one scene per feature, on pages of scenes
// drawn together. Each scene starts, runs every logic tick (whichever page is shown),
// draws every frame while its page is shown and finishes through the functions of its
// SAMPLE_SCENE; another feature is another scene in the table in main.cpp.
// Depends on the framework (kwf/).
#pragma once
#include <allegro5/allegro.h>

#include "kwf/font.h"

constexpr int SAMPLE_WIDTH = 960;   // the virtual screen
constexpr int SAMPLE_HEIGHT = 540;

// Pages: the media scenes share the first, the tile-map world fills the second.
constexpr int MEDIA_PAGE = 0, WORLD_PAGE = 1, SAMPLE_PAGES = 2;

// What every scene may read: the clock, the page shown and the framework font all text
// is written in.
struct SAMPLE {
  int tick;        // logic ticks since the start
  int page;        // the page shown
  KWF_FONT *font;  // a managed resource: read it through this field every frame
};

struct SAMPLE_SCENE {
  const char *name;
  int page;
  bool (*start)(SAMPLE *sample);  // false: the scene could not start and is left out
  void (*logic)(SAMPLE *sample);
  void (*render)(const SAMPLE *sample);
  void (*finish)(SAMPLE *sample);
};

extern const SAMPLE_SCENE text_scene;    // text_scene.cpp
extern const SAMPLE_SCENE sprite_scene;  // sprite_scene.cpp
extern const SAMPLE_SCENE sound_scene;   // sound_scene.cpp
extern const SAMPLE_SCENE world_scene;   // world_scene.cpp

// A scene's heading, in the sample's heading colour.
void draw_heading(const SAMPLE *sample, float x, float y, const char *text);
// A new width × height bitmap, cleared to transparent, on which paint(variant) draws in
// the bitmap's own pixels; null when it cannot be made. The caller destroys it.
ALLEGRO_BITMAP *paint_bitmap(int width, int height, void (*paint)(int variant), int variant);
