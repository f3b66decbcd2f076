// The world scene's ground and its walk: one character per tile, the player's box and
// the scripted input. The scene builds its tile layer and its collision map from this
// layout; the sample's test reads the same layout to work out where the walk must end.
#pragma once

constexpr int WORLD_TILE = 32;  // tile size in world units (pixels of the tile grid)
constexpr int WORLD_COLUMNS = 48, WORLD_ROWS = 17;

// '.' air, '#' earth, '=' grass, '/' a slope up to the right, '\' a slope down to the
// right, '~' water (not solid; the tile animates). Ground tiles are solid on top only, so
// walking along the surface never meets a wall.
constexpr const char *WORLD_LAYOUT[WORLD_ROWS] = {
    "................................................",
    "................................................",
    "................................................",
    "................................................",
    "................................................",
    "................................................",
    "................................................",
    "................................................",
    "................................................",
    "................................................",
    "................................................",
    "................................................",
    "................................................",
    "............/======\\............................",
    "============########====~~~~====================",
    "################################################",
    "################################################",
};

// A slope tile's surface at pixel column i (0 to WORLD_TILE − 1), in units below the
// tile's top; flat ground has its surface at the top (0).
constexpr int world_surface_height(char tile, int i) {
  return tile == '/' ? WORLD_TILE - 1 - i : tile == '\\' ? i : 0;
}
constexpr bool world_is_ground(char tile) {
  return tile == '#' || tile == '=' || tile == '/' || tile == '\\';
}

// The player's box, with its origin at the box's top left.
constexpr int WORLD_PLAYER_WIDTH = 20, WORLD_PLAYER_HEIGHT = 28;
// It starts in the air with its bottom middle point here and falls onto the grass.
constexpr float WORLD_START_X = 100, WORLD_START_BOTTOM = 300;
// The scripted input: nothing for the first ticks (it lands), then right for a while,
// up the slope, along the hill and part of the way down the other side.
constexpr int WORLD_WAIT_TICKS = 40;
constexpr int WORLD_WALK_TICKS = 260;
constexpr float WORLD_WALK_SPEED = 2;  // units a tick
