// The game-state machine: a table of each state's screen, consulted every tick and
// every frame.
#include "game/state.h"

#include "game/instance.h"

namespace {

struct STATE_SCREEN {
  void (*logic)(SVL_INSTANCE *instance);
  void (*render)(SVL_INSTANCE *instance);
};

// Indexed by state. A screen joins the program by filling its row; an empty row is a
// state whose screen the program does not have, which then shows and does nothing.
constexpr STATE_SCREEN state_screen[] = {
    {nullptr, nullptr},  // SVL_STATE_TITLE
    {nullptr, nullptr},  // SVL_STATE_SONG_SELECT
    {nullptr, nullptr},  // SVL_STATE_TRACK_SELECT
    {nullptr, nullptr},  // SVL_STATE_DIFFICULTY_SELECT
    {nullptr, nullptr},  // SVL_STATE_GAME
    {nullptr, nullptr},  // SVL_STATE_RESULTS
    {nullptr, nullptr},  // SVL_STATE_AV_SETUP
};
constexpr int STATE_COUNT = static_cast<int>(sizeof(state_screen) / sizeof(state_screen[0]));
static_assert(STATE_COUNT == SVL_STATE_AV_SETUP + 1);

const STATE_SCREEN *screen_of(const SVL_INSTANCE *instance) {
  if (instance->state < 0 || instance->state >= STATE_COUNT) return nullptr;
  return &state_screen[instance->state];
}

}  // namespace

void svl_state_logic(SVL_INSTANCE *instance) {
  const STATE_SCREEN *screen = screen_of(instance);
  if (screen && screen->logic) screen->logic(instance);
}

void svl_state_render(SVL_INSTANCE *instance) {
  const STATE_SCREEN *screen = screen_of(instance);
  if (screen && screen->render) screen->render(instance);
}
