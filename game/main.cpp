// Strumvale's entry point: creates the instance, starts the framework and the game's
// services in order, runs the main loop, and releases everything in reverse.
// Depends on the framework (kwf/), the MIDI toolkit's Allegro driver, the song library,
// the profiles and the game-state machine.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <allegro5/allegro.h>
#include <allegro5/allegro_native_dialog.h>

#include "game/controller.h"
#include "game/direct_play.h"
#include "game/instance.h"
#include "game/library.h"
#include "game/profile.h"
#include "game/resources.h"
#include "game/settings.h"
#include "game/song.h"
#include "game/song_audio.h"
#include "game/song_list.h"
#include "game/state.h"
#include "game/state_game.h"
#include "game/state_song_list.h"
#include "game/state_title.h"
#include "kwf/atlas.h"
#include "kwf/kwf.h"
#include "kwf/resource.h"
#include "midi/io_allegro.h"

namespace {

constexpr int DEFAULT_AV_DELAY = 15;

void app_logic(void *data);
void app_render(void *data);

// The player's library, counted and scanned with the game's own songs. False, after one
// line saying so, when there is no song at all; false too when the player closed the
// window during the scan.
bool build_song_library(SVL_INSTANCE *instance, int argc, char **argv) {
  const char *user_folder = svl_choose_library_folder(argc > 1 ? argv[1] : nullptr);
  SVL_LIBRARY_COUNT count{0, 0};
  instance->song_list = svl_scan_library(user_folder, &instance->large_font, &count);
  if (kwf_quit) return false;
  if (count.songs <= 0) {
    std::printf("No songs found!\n");
    return false;
  }
  if (count.collections <= 0) std::printf("No collections found!\n");
  if (!instance->song_list) {
    std::printf("Could not create the song list!\n");
    return false;
  }
  return true;
}

bool app_initialize(SVL_INSTANCE *instance, int argc, char **argv) {
  svl_prepare_song_audio_output();
  if (!kwf_initialize("Strumvale", SVL_VIRTUAL_WIDTH, SVL_VIRTUAL_HEIGHT, SVL_TICKS_PER_SECOND, app_logic,
                      app_render, SVL_GAME_FLAGS, instance)) {
    std::printf("Error initializing KWF\n");
    return false;
  }
  if (!al_init_native_dialog_addon()) {
    std::printf("Error initializing native dialog add-on!\n");
    return false;
  }
  instance->controller_state.controller = svl_create_guitar(kwf_config);
  if (!instance->controller_state.controller) {
    std::printf("Could not set up controllers!\n");
    return false;
  }
  instance->controller_state.input_mode = SVL_INPUT_MODE_DEVICES;
  if (!svl_load_global_resources(instance)) {
    std::printf("Could not load global resources!\n");
    return false;
  }
  if (!build_song_library(instance, argc, argv)) return false;
  instance->profiles = svl_load_profiles();
  if (!instance->profiles) {
    std::printf("Could not load profiles!\n");
    return false;
  }
  svl_title_initialize(&instance->title, instance, instance->song_list);
  instance->title.input_block = 0;
  instance->state = SVL_STATE_TITLE;

  instance->game.av_delay = DEFAULT_AV_DELAY;
  if (const char *av_delay = al_get_config_value(kwf_config, SVL_SETTINGS_SECTION, SVL_AV_DELAY_KEY))
    instance->game.av_delay = std::atoi(av_delay);

  instance->selected_song = 0;
  instance->list_score_track = 1;
  instance->list_score_difficulty = 3;
  instance->game.player[0].track = 0;
  instance->game.player[0].difficulty = 0;
  svl_select_menu(&instance->title, SVL_MENU_MAIN);
  mfk_io_set_allegro_driver();
  return true;
}

// (Command with a Shift, or a Ctrl) + F, or Alt + Enter. The completing key is eaten so
// the chord fires once per press (and per auto-repeat) and screens never see it.
bool take_fullscreen_chord(void) {
  bool shift = kwf_key[ALLEGRO_KEY_LSHIFT] || kwf_key[ALLEGRO_KEY_RSHIFT];
  bool ctrl = kwf_key[ALLEGRO_KEY_LCTRL] || kwf_key[ALLEGRO_KEY_RCTRL];
  if (kwf_key[ALLEGRO_KEY_F] && ((kwf_key[ALLEGRO_KEY_COMMAND] && shift) || ctrl)) {
    kwf_key[ALLEGRO_KEY_F] = false;
    return true;
  }
  if (kwf_key[ALLEGRO_KEY_ENTER] && kwf_key[ALLEGRO_KEY_ALT]) {
    kwf_key[ALLEGRO_KEY_ENTER] = false;
    return true;
  }
  return false;
}

// Switches in place when the platform can; otherwise re-creates the display at the
// virtual size and reloads every managed resource onto it.
void toggle_fullscreen(void) {
  int flags = kwf_flags ^ KWF_WANT_FULLSCREEN;
  int result = kwf_set_gfx_mode(SVL_VIRTUAL_WIDTH, SVL_VIRTUAL_HEIGHT, flags);
  if (result == KWF_GFX_DONE || result == KWF_GFX_FELL_BACK) return;

  al_set_config_value(kwf_config, SVL_FRAMEWORK_SECTION, "display_width", std::to_string(SVL_VIRTUAL_WIDTH).c_str());
  al_set_config_value(kwf_config, SVL_FRAMEWORK_SECTION, "display_height",
                      std::to_string(SVL_VIRTUAL_HEIGHT).c_str());
  al_set_config_value(kwf_config, SVL_FRAMEWORK_SECTION, "force_fullscreen",
                      (flags & KWF_WANT_FULLSCREEN) ? "true" : "false");
  kwf_unload_resources();
  al_destroy_display(kwf_display);
  kwf_display = nullptr;
  kwf_set_gfx_mode(SVL_VIRTUAL_WIDTH, SVL_VIRTUAL_HEIGHT, flags);
  kwf_reload_resources();
  kwf_rebuild_atlases();
}

void app_logic(void *data) {
  SVL_INSTANCE *instance = static_cast<SVL_INSTANCE *>(data);
  if (take_fullscreen_chord()) toggle_fullscreen();
  svl_state_logic(instance);
}

void app_render(void *data) {
  svl_state_render(static_cast<SVL_INSTANCE *>(data));
}

// Releases what app_initialize made, also after a start-up that stopped half way.
void app_exit(SVL_INSTANCE *instance) {
  svl_title_exit(&instance->title);
  svl_state_song_list_exit();
  if (instance->profiles) {
    svl_save_profiles(instance->profiles);
    svl_destroy_profiles(instance->profiles);
    instance->profiles = nullptr;
  }
  svl_free_global_resources(instance);
  svl_destroy_song_list(instance->song_list);
  instance->song_list = nullptr;
  kwf_destroy_controller(instance->controller_state.controller);
  instance->controller_state.controller = nullptr;
}

}  // namespace

int main(int argc, char **argv) {
  // A direct play's song is checked before any window opens.
  SVL_DIRECT_PLAY play;
  int direct = svl_parse_direct_play(argc, argv, &play);
  if (direct < 0) return 2;

  SVL_INSTANCE *instance = svl_create_instance();
  if (!instance) {
    std::printf("Error: could not create instance!\n");
    svl_release_direct_play(&play);
    return -1;
  }
  int status = 0;
  // A direct play's arguments name no library folder.
  if (!app_initialize(instance, direct > 0 ? 1 : argc, argv)) {
    svl_release_direct_play(&play);
    // A window closed during start-up ends the program as a close at any time does.
    if (!kwf_quit) {
      std::printf("Error: could not initialize KWF!\n");
      status = 1;
    }
  } else if (direct > 0 && !svl_start_direct_play(instance, &play)) {
    status = 1;
  } else {
    kwf_run();
  }
  // Closing the window mid-song ends the game (storing nothing) before the profiles
  // are saved; after the results or the A/V set-up the record is released the same way.
  svl_game_exit(&instance->game);
  app_exit(instance);
  svl_destroy_instance(instance);
  return status;
}
