// Tile-map collision: tests whether a collision object's last move ran into solid tile
// sides or slope surfaces of a collision tile map, and where to put it back.
// A caller moves the object on one axis (kwf_move_collision_object_x or _y), asks the
// test of the edge facing the move, and on a hit sets the position the matching
// correction returns. Objects walking on floors set their y from the walk position each
// tick. Nothing here prints or keeps state.
// Depends on kwf/collision.
//
// How the rules read a move:
// - A probe point crossed into a tile when the move took it into another tile row (for
//   vertical moves) or column in the direction of the move; the tile at its new place
//   decides. Rows and columns are numbered by rounding down (the row above row 0 is row
//   −1 until it wraps), so a crossing at 0 or at negative coordinates counts like any
//   other. A move of a whole tile or more in one step still tests only the tile where
//   each point ends: keep steps shorter than a tile.
// - The edge tests look at solid sides only: any bottom probe point that enters the row
//   of a sloped floor stops the object as a plain floor would. The vertical correction
//   then puts the object on the slope's surface when its bottom middle point is over
//   the slope, and on top of the tile row otherwise (an object whose corner comes down
//   on a slope rests on the tile's top).
// - A sloped tile is one with KWF_COLLISION_TILE_SLOPE, a slope table and the solid side
//   that faces the object: a sloped floor is also solid on top, a sloped ceiling on the
//   bottom, a sloped wall on the side facing the object. A tile that has the slope flag
//   but no table is never a sloped tile; where a rule asks for a solid side it counts as
//   a plain box.
// - A floor's surface at a pixel column is the row's top plus the table's height for
//   that column; a ceiling's likewise; a wall's is the column's left side plus the
//   table's height for the pixel row. A floor is solid below its surface, a ceiling
//   above it, a wall on its solid side.
// - Every position returned places an edge of the object, so objects whose box does not
//   start at their origin land like those that do.
// - Coordinates are wrapped into the map before a tile is looked up; all arithmetic is
//   done in double precision and never converts an out-of-range number to an integer,
//   so huge positions give huge answers, and non-finite ones (written straight into the
//   record; the move functions refuse them) address column or row 0; neither can fault.
#pragma once

#include "kwf/collision.h"

// Bit of kwf_get_tilemap_walk_position's flags that asks for the floor position.
constexpr int KWF_TILEMAP_WALK = 1;

// Edge tests: each runs only when the object last moved toward that edge (top: dy < 0,
// bottom: dy > 0, left: dx < 0, right: dx > 0) and is true when a probe point of that
// edge crossed into a tile solid on the facing side (bottom, top, right, left side).
// The bottom test is also true when the bottom middle point passed a sloped floor's
// surface inside the tile row it was in before the move: it was on or above the surface
// and is now below it, whether it stayed in that tile or went on into the row under it.
bool kwf_check_tilemap_collision_top(const KWF_COLLISION_OBJECT *object,
                                     const KWF_COLLISION_TILEMAP *map);
bool kwf_check_tilemap_collision_bottom(const KWF_COLLISION_OBJECT *object,
                                        const KWF_COLLISION_TILEMAP *map);
bool kwf_check_tilemap_collision_left(const KWF_COLLISION_OBJECT *object,
                                      const KWF_COLLISION_TILEMAP *map);
bool kwf_check_tilemap_collision_right(const KWF_COLLISION_OBJECT *object,
                                       const KWF_COLLISION_TILEMAP *map);
// True when the last move ran into anything: any of the four edge tests above.
bool kwf_check_tilemap_collision(const KWF_COLLISION_OBJECT *object,
                                 const KWF_COLLISION_TILEMAP *map);
// True when the object is on a slope: its top middle point in a sloped ceiling while it
// moves up, or its bottom middle point in a sloped floor, or its left middle point in a
// sloped wall solid on the right, or its right middle point in one solid on the left.
bool kwf_check_tilemap_collision_slope(const KWF_COLLISION_OBJECT *object,
                                       const KWF_COLLISION_TILEMAP *map);

// Corrected x after a horizontal hit: moved left, the left edge just right of the column
// it is in; moved right, the right edge one unit before the column it is in; not moved,
// the current x.
float kwf_get_tilemap_collision_x(const KWF_COLLISION_OBJECT *object,
                                  const KWF_COLLISION_TILEMAP *map);
// Corrected y after a vertical hit: moved up, the top edge just below the row it is in.
// Moved down: when the bottom middle point passed a sloped floor's surface (as in the
// bottom test), the bottom edge one unit above that surface, so the first surface met on
// the way down wins; else, when neither the tile under the bottom middle point now nor
// before the move is sloped, the bottom edge one unit above the row it is in; else the
// walk position. Not moved: the current y.
float kwf_get_tilemap_collision_y(const KWF_COLLISION_OBJECT *object,
                                  const KWF_COLLISION_TILEMAP *map);

// The y that puts the top edge on the surface of a sloped ceiling under the top middle
// point, else the bottom edge on the surface of a sloped floor under the bottom middle
// point, else the current y.
float kwf_get_tilemap_slope_y(const KWF_COLLISION_OBJECT *object,
                              const KWF_COLLISION_TILEMAP *map);
// The x that puts the left edge on the surface of a sloped wall (solid on the right)
// under the left middle point, else the right edge on the surface of one solid on the
// left under the right middle point, else the current x.
float kwf_get_tilemap_slope_x(const KWF_COLLISION_OBJECT *object,
                              const KWF_COLLISION_TILEMAP *map);

// The y at which the object stands on the floor under its bottom middle point, when
// flags has KWF_TILEMAP_WALK (else 0). The first rule that applies: a sloped floor in the
// point's tile, the row below it or the row above it puts the bottom edge one unit above
// that surface (so walking follows a slope from tile to tile, up or down a row); a plain
// solid-top tile at the point lifts the bottom edge one unit above that tile; with no
// solid top in the row below, the y is kept (the object is in the air); else the bottom
// edge goes one unit above the row below (stepping down onto it).
float kwf_get_tilemap_walk_position(const KWF_COLLISION_OBJECT *object,
                                    const KWF_COLLISION_TILEMAP *map, int flags);

// Edge finders: the position that puts one edge on the tile under that edge's middle
// point, when that tile is solid on the side facing the object; else the current
// position. On a sloped tile the edge goes onto the surface; on a plain tile onto the
// tile's outermost unit on that side (bottom edge: the floor tile's top unit row; top
// edge: the ceiling tile's bottom row; left edge: the wall tile's rightmost column;
// right edge: its leftmost column). The edge then touches the tile; the corrections
// above put it one unit outside instead.
float kwf_find_edge_bottom(const KWF_COLLISION_OBJECT *object, const KWF_COLLISION_TILEMAP *map);
float kwf_find_edge_top(const KWF_COLLISION_OBJECT *object, const KWF_COLLISION_TILEMAP *map);
float kwf_find_edge_left(const KWF_COLLISION_OBJECT *object, const KWF_COLLISION_TILEMAP *map);
float kwf_find_edge_right(const KWF_COLLISION_OBJECT *object, const KWF_COLLISION_TILEMAP *map);
