// The results screen: after a game, the player's name, score, completion, accuracy,
// full combo, timing grades and best score, a platinum record per rating point, and the
// line "Autoplay" when the bot played. Only draws: the shell leaves it on Escape, Back
// or the red fret. Depends on the instance (fonts, the platinum record) and the player.
#pragma once

struct SVL_INSTANCE;

constexpr int SVL_RESULTS_MAX_LINES = 8;
constexpr int SVL_RESULTS_LINE_SIZE = 256;

// One line of the results, at its height on the screen.
struct SVL_RESULTS_LINE {
  float y;
  char text[SVL_RESULTS_LINE_SIZE];
};

// Fills `lines` (room for SVL_RESULTS_MAX_LINES) with the results of the game record's
// first player, top to bottom, and returns how many there are.
int svl_game_results_lines(const SVL_INSTANCE *instance, SVL_RESULTS_LINE *lines);

// Draws one frame of the results screen.
void svl_game_results_render(SVL_INSTANCE *instance);
