// World scene: a tile map in three layers (hills in the distance, the ground with slopes
// and animated water, a fixed banner) scrolling after a player who walks under scripted
// input over solid tiles and slopes by the framework's tile-map collision rules, and a
// title in a vector font with depth. After the script the arrow keys walk the player.
// At the end it says where the player stands.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include <allegro5/allegro_primitives.h>

#include "kwf/collision.h"
#include "kwf/input.h"
#include "kwf/tile_collision.h"
#include "kwf/tilemap.h"
#include "kwf/vector.h"
#include "tools/kwf_sample/sample.h"
#include "tools/kwf_sample/world_map.h"

namespace {

// Tiles of the tileset, in the order they are added.
constexpr int EARTH = 1, GRASS = 2, SLOPE_UP = 3, SLOPE_DOWN = 4, WATER = 5;  // water: 5 to 7
constexpr int WATER_FRAMES = 3, WATER_FRAME_TICKS = 10;
constexpr int HILL = 8, HILL_UP = 9, HILL_DOWN = 10, BANNER = 11;
// Layers, drawn in this order.
constexpr int HILLS = 0, GROUND = 1, BANNER_LAYER = 2, LAYERS = 3;
// The hills: half the focal length away (two thirds of the size, scrolling two thirds
// as fast), a band of peaks standing on row 16 of a layer tall enough to appear once.
constexpr float HILLS_DEPTH = 480, HILLS_Y = 10;
constexpr int HILLS_ROWS = 26, HILLS_BASE = 16;
struct PEAK {
  int column, height;  // the left one of its two top tiles; height in tiles
};
constexpr PEAK PEAKS[] = {{7, 4}, {20, 6}, {33, 3}, {41, 5}};
constexpr int BANNER_COLUMNS = 30, BANNER_ROWS = 2;

constexpr float GRAVITY = 0.5f, MAX_FALL = 8;  // units a tick (a fall stays below a tile a tick)
constexpr int PROBE_SPACING = 8;
constexpr const char *TITLE = "TILE WORLD";
constexpr float TITLE_SCALE = 6, TITLE_Y = 12, TITLE_EXTRUSION = 30;
constexpr int GRASS_DEPTH = 6;

KWF_TILESET *tileset;
KWF_TILEMAP *map;
KWF_COLLISION_TILEMAP *ground;
KWF_COLLISION_OBJECT *player;
KWF_VECTOR_FONT *font;
int age;            // ticks since the scene started
float fall_speed;
bool standing;

// --- Pictures ---------------------------------------------------------------------------

ALLEGRO_COLOR earth_colour() { return al_map_rgb(120, 80, 40); }

// Ground under the surface of a layout character, grass along it unless it is bare earth.
void paint_ground(int tile) {
  for (int i = 0; i < WORLD_TILE; i++) {
    float top = static_cast<float>(world_surface_height(static_cast<char>(tile), i));
    al_draw_filled_rectangle(i, top, i + 1, WORLD_TILE, earth_colour());
    if (tile != '#') al_draw_filled_rectangle(i, top, i + 1, top + GRASS_DEPTH, al_map_rgb(60, 200, 70));
  }
  if (tile == '#')
    for (int i = 0; i < 4; i++) al_draw_filled_circle(5 + 8 * i, 8 + 13 * (i % 2), 2, al_map_rgb(90, 58, 28));
}

// Water with crests that move along with the frame.
void paint_water(int frame) {
  al_clear_to_color(al_map_rgb(40, 110, 220));
  for (int x = 0; x < WORLD_TILE; x++)
    if ((x + 5 * frame) % 16 < 6) al_draw_filled_rectangle(x, 3, x + 1, 6, al_map_rgb(150, 200, 255));
}

// A distant hill's body, or its edge rising or falling to the right.
void paint_hill(int tile) {
  for (int i = 0; i < WORLD_TILE; i++) {
    float top = static_cast<float>(world_surface_height(static_cast<char>(tile), i));
    al_draw_filled_rectangle(i, top, i + 1, WORLD_TILE, al_map_rgb(52, 64, 96));
  }
}

void paint_banner(int) { al_clear_to_color(al_map_rgba(0, 0, 0, 150)); }

// Adds a one-frame tile; false when its picture cannot be made.
bool add_tile(void (*paint)(int variant), int variant) {
  ALLEGRO_BITMAP *bitmap = paint_bitmap(WORLD_TILE, WORLD_TILE, paint, variant);
  KWF_ANIMATION *picture = bitmap ? kwf_create_animation() : nullptr;
  if (!picture || !kwf_animation_add_bitmap(picture, bitmap)) {
    kwf_destroy_animation(picture);
    if (bitmap) al_destroy_bitmap(bitmap);
    return false;
  }
  kwf_animation_add_frame(picture, 0, 0, 0, 0, -1, -1, 0, 1, 0);
  if (kwf_add_tile(tileset, picture)) return true;
  kwf_destroy_animation(picture);
  return false;
}

bool build_tileset() {
  tileset = kwf_create_tileset(WORLD_TILE, WORLD_TILE);
  if (!tileset || !kwf_add_tile(tileset, nullptr)) return false;  // the empty tile
  bool ok = add_tile(paint_ground, '#') && add_tile(paint_ground, '=') && add_tile(paint_ground, '/') &&
            add_tile(paint_ground, '\\');
  for (int frame = 0; frame < WATER_FRAMES; frame++) ok = ok && add_tile(paint_water, frame);
  ok = ok && add_tile(paint_hill, '#') && add_tile(paint_hill, '/') && add_tile(paint_hill, '\\') &&
       add_tile(paint_banner, 0);
  if (!ok) return false;
  // The water tile shows the three water pictures in turn, each for a few ticks.
  KWF_TILE *water = tileset->tile[WATER];
  water->flags = KWF_TILE_ANIMATED;
  for (int i = 0; i < WATER_FRAMES * WATER_FRAME_TICKS; i++)
    water->frame_list[i] = static_cast<int16_t>(WATER + i / WATER_FRAME_TICKS);
  water->frame_list_total = WATER_FRAMES * WATER_FRAME_TICKS;
  kwf_atlas_tileset(tileset);  // one texture for every tile; without it they stay apart
  return true;
}

// --- Map ----------------------------------------------------------------------------------

int ground_tile(char c) {
  switch (c) {
    case '#': return EARTH;
    case '=': return GRASS;
    case '/': return SLOPE_UP;
    case '\\': return SLOPE_DOWN;
    case '~': return WATER;
    default: return 0;
  }
}

// Height of the hills at a column, in tiles: each peak is two tiles wide at the top and
// falls one tile a column on either side.
int hill_height(int column) {
  int height = 0;
  for (const PEAK &peak : PEAKS) {
    int distance = column < peak.column ? peak.column - column : std::max(0, column - peak.column - 1);
    height = std::max(height, peak.height - distance);
  }
  return height;
}

void fill_hills(KWF_TILEMAP_LAYER *layer) {
  for (int column = 0; column < layer->width; column++) {
    int height = hill_height(column);
    for (int row = HILLS_BASE - height + 1; row <= HILLS_BASE; row++) layer->data[row][column] = HILL;
    if (height == 0) continue;
    int top = HILLS_BASE - height + 1;
    if (hill_height(column - 1) < height)
      layer->data[top][column] = HILL_UP;
    else if (hill_height(column + 1) < height)
      layer->data[top][column] = HILL_DOWN;
  }
}

// Layers of their own sizes replace the equal ones the map was made with.
bool replace_layer(int index, int width, int height) {
  KWF_TILEMAP_LAYER *layer = kwf_create_tilemap_layer(width, height);
  if (!layer) return false;
  kwf_destroy_tilemap_layer(map->layer[index]);
  map->layer[index] = layer;
  return true;
}

bool build_map() {
  map = kwf_create_tilemap(WORLD_COLUMNS, WORLD_ROWS, LAYERS);
  ground = kwf_create_collision_tilemap(WORLD_COLUMNS, WORLD_ROWS, WORLD_TILE, WORLD_TILE);
  if (!map || !ground || !replace_layer(HILLS, WORLD_COLUMNS, HILLS_ROWS) ||
      !replace_layer(BANNER_LAYER, BANNER_COLUMNS, BANNER_ROWS))
    return false;
  KWF_TILEMAP_LAYER *hills = map->layer[HILLS];
  hills->z = HILLS_DEPTH;
  hills->y = HILLS_Y;
  fill_hills(hills);
  KWF_TILEMAP_LAYER *banner = map->layer[BANNER_LAYER];
  banner->flags = KWF_TILEMAP_LAYER_STATIC;
  for (int row = 0; row < BANNER_ROWS; row++) std::fill_n(banner->data[row], BANNER_COLUMNS, BANNER);

  for (int row = 0; row < WORLD_ROWS; row++)
    for (int column = 0; column < WORLD_COLUMNS; column++) {
      char c = WORLD_LAYOUT[row][column];
      map->layer[GROUND]->data[row][column] = static_cast<int16_t>(ground_tile(c));
      if (!world_is_ground(c)) continue;
      ground->tile[row][column].flags = KWF_COLLISION_TILE_SOLID_TOP;
      if (c != '/' && c != '\\') continue;
      signed char heights[WORLD_TILE];
      for (int i = 0; i < WORLD_TILE; i++) heights[i] = static_cast<signed char>(world_surface_height(c, i));
      ground->tile[row][column].flags |= KWF_COLLISION_TILE_SLOPE;
      if (!kwf_set_collision_tile_slope(ground, column, row, heights)) return false;
    }
  return true;
}

// --- Title --------------------------------------------------------------------------------

// Letters on a grid 4 wide and 6 high, as strokes through points; -1 ends a stroke.
struct LETTER {
  char code;
  int points[24];  // x, y pairs; (-1, -1) between strokes, (-2, -2) at the end
};
constexpr LETTER LETTERS[] = {
    {'T', {0, 0, 4, 0, -1, -1, 2, 0, 2, 6, -2, -2}},
    {'I', {1, 0, 3, 0, -1, -1, 2, 0, 2, 6, -1, -1, 1, 6, 3, 6, -2, -2}},
    {'L', {0, 0, 0, 6, 4, 6, -2, -2}},
    {'E', {4, 0, 0, 0, 0, 6, 4, 6, -1, -1, 0, 3, 3, 3, -2, -2}},
    {'W', {0, 0, 1, 6, 2, 2, 3, 6, 4, 0, -2, -2}},
    {'O', {0, 0, 4, 0, 4, 6, 0, 6, 0, 0, -2, -2}},
    {'R', {0, 6, 0, 0, 4, 0, 4, 3, 0, 3, -1, -1, 1, 3, 4, 6, -2, -2}},
    {'D', {0, 0, 3, 0, 4, 1, 4, 5, 3, 6, 0, 6, 0, 0, -2, -2}},
};
constexpr float LETTER_ADVANCE = 6, SPACE_ADVANCE = 3;

KWF_VECTOR_OBJECT *letter_object(const LETTER &letter) {
  KWF_VECTOR_OBJECT *object = kwf_create_vector_object();
  if (!object) return nullptr;
  const int *p = letter.points;
  for (; p[0] != -2; p += 2) {
    if (p[0] == -1 || p[2] < 0) continue;  // a stroke ends here
    if (!kwf_add_vector_segment(object, p[0], p[1], 0, p[2], p[3], 0, al_map_rgb(255, 255, 255), 1)) {
      kwf_destroy_vector_object(object);
      return nullptr;
    }
  }
  return object;
}

bool build_font() {
  font = kwf_create_vector_font();
  if (!font) return false;
  for (const LETTER &letter : LETTERS) {
    KWF_VECTOR_OBJECT *object = letter_object(letter);
    if (!object || !kwf_add_vector_character(font, letter.code, object, LETTER_ADVANCE)) {
      kwf_destroy_vector_object(object);
      return false;
    }
  }
  KWF_VECTOR_OBJECT *space = kwf_create_vector_object();
  if (space && kwf_add_vector_character(font, ' ', space, SPACE_ADVANCE)) return true;
  kwf_destroy_vector_object(space);
  return false;
}

// --- Player -------------------------------------------------------------------------------

float middle_x() { return player->x + player->bottom.point[0].x; }
float bottom() { return kwf_get_collision_object_bottom_x(player); }

bool on_ground() {
  return kwf_check_collision_tilemap_flag(ground, middle_x(), bottom() + 1, KWF_COLLISION_TILE_SOLID_TOP, 0);
}

void fall() {
  fall_speed = std::min(fall_speed + GRAVITY, MAX_FALL);
  kwf_move_collision_object_y(player, player->y + fall_speed);
  if (!kwf_check_tilemap_collision_bottom(player, ground)) return;
  kwf_move_collision_object_y(player, kwf_get_tilemap_collision_y(player, ground));
  fall_speed = 0;
  standing = true;
}

// One tick: sideways (put back at walls), then along the floor or down through the air.
void move_player(float dx) {
  if (dx != 0) {
    kwf_move_collision_object_x(player, player->x + dx);
    if (kwf_check_tilemap_collision_left(player, ground) || kwf_check_tilemap_collision_right(player, ground))
      kwf_move_collision_object_x(player, kwf_get_tilemap_collision_x(player, ground));
  }
  if (!standing) {
    fall();
    return;
  }
  kwf_move_collision_object_y(player, kwf_get_tilemap_walk_position(player, ground, KWF_TILEMAP_WALK));
  standing = on_ground();
}

// The scripted input, then the arrow keys while this scene is shown.
float input(const SAMPLE *sample) {
  if (age < WORLD_WAIT_TICKS) return 0;
  if (age < WORLD_WAIT_TICKS + WORLD_WALK_TICKS) return WORLD_WALK_SPEED;
  if (sample->page != WORLD_PAGE) return 0;
  return WORLD_WALK_SPEED * (kwf_key[ALLEGRO_KEY_RIGHT] - kwf_key[ALLEGRO_KEY_LEFT]);
}

// --- Scene --------------------------------------------------------------------------------

void release() {
  kwf_destroy_vector_font(font);
  kwf_destroy_collision_object(player);
  kwf_destroy_collision_tilemap(ground);
  kwf_destroy_tilemap(map);
  kwf_destroy_tileset(tileset);
  font = nullptr;
  player = nullptr;
  ground = nullptr;
  map = nullptr;
  tileset = nullptr;
}

bool start(SAMPLE *) {
  player = kwf_create_collision_object(0, 0, WORLD_PLAYER_WIDTH, WORLD_PLAYER_HEIGHT, PROBE_SPACING,
                                       PROBE_SPACING, 0);
  if (!player || !build_tileset() || !build_map() || !build_font()) {
    release();
    return false;
  }
  kwf_move_collision_object_xy(player, WORLD_START_X - player->bottom.point[0].x,
                               WORLD_START_BOTTOM - player->bottom.point[0].y);
  age = 0;
  fall_speed = 0;
  standing = false;
  return true;
}

void logic(SAMPLE *sample) {
  move_player(input(sample));
  age++;
}

void render(const SAMPLE *sample) {
  ALLEGRO_COLOR white = al_map_rgb(255, 255, 255);
  // The camera keeps the player in the middle; the map repeats, so it never runs out.
  float camera_x = middle_x() - SAMPLE_WIDTH / 2.0f, camera_y = 0;
  kwf_render_tilemap(map, tileset, HILLS, sample->tick, camera_x, camera_y, 0, white);
  kwf_render_tilemap(map, tileset, GROUND, sample->tick, camera_x, camera_y, 0, white);
  float left = player->x - camera_x, top = player->y - camera_y;
  al_draw_filled_rectangle(left, top, left + WORLD_PLAYER_WIDTH, top + WORLD_PLAYER_HEIGHT,
                           al_map_rgb(255, 80, 160));
  al_draw_filled_rectangle(left + 12, top + 5, left + 16, top + 10, white);  // looking ahead
  kwf_render_tilemap(map, tileset, BANNER_LAYER, sample->tick, 0, 0, 0, white);
  float title_x = (SAMPLE_WIDTH - kwf_get_morphed_vector_text_width(font, TITLE_SCALE, TITLE)) / 2;
  kwf_draw_morphed_vector_text_extrusion(font, al_map_rgb(30, 90, 120), title_x, TITLE_Y, 0, TITLE_SCALE,
                                         TITLE_SCALE, 1, TITLE_EXTRUSION, 2, TITLE);
  kwf_draw_morphed_vector_text(font, al_map_rgb(90, 230, 255), title_x, TITLE_Y, 0, TITLE_SCALE, TITLE_SCALE,
                               1, 3, TITLE);
}

// Where the walk ended: the bottom middle point of the player's box.
void finish(SAMPLE *) {
  std::printf("world: player at %.1f, %.1f (%s)\n", middle_x(), bottom(),
              standing ? "standing" : "in the air");
  release();
}

}  // namespace

const SAMPLE_SCENE world_scene = {"world", WORLD_PAGE, start, logic, render, finish};
