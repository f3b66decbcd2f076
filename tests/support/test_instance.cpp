// Test support: a game instance for screen tests.
#include "tests/support/test_instance.h"

#include "game/controller.h"
#include "game/instance.h"
#include "game/profile.h"
#include "game/resources.h"
#include "game/song_list.h"
#include "game/state_game.h"
#include "game/state_title.h"

SVL_INSTANCE *create_test_instance() {
  SVL_INSTANCE *instance = svl_create_instance();
  if (!instance) return nullptr;
  // All three pieces are made even after a failure and checked together afterwards.
  bool made = svl_load_global_resources(instance);
  instance->controller_state.controller = svl_create_guitar(nullptr);
  instance->profiles = svl_load_profiles();
  if (made && instance->controller_state.controller && instance->profiles) return instance;
  // A partly made instance goes through the same release as a finished one.
  destroy_test_instance(instance);
  return nullptr;
}

void destroy_test_instance(SVL_INSTANCE *instance) {
  if (!instance) return;
  // The screens end before the song list, profiles, controller and resources are freed, and the
  // instance itself is freed last.
  svl_title_exit(&instance->title);
  svl_game_exit(&instance->game);
  svl_destroy_song_list(instance->song_list);
  svl_destroy_profiles(instance->profiles);
  kwf_destroy_controller(instance->controller_state.controller);
  svl_free_global_resources(instance);
  svl_destroy_instance(instance);
}
