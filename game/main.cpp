// Strumvale's entry point: creates the instance, starts the framework and the game's
// services in order, runs the main loop, and releases everything in reverse.
// Depends on the framework (kwf/), the MIDI toolkit's Allegro driver, the song library,
// the profiles and the game-state machine.
#include <cstdio>
#include <cstdlib>

#include <allegro5/allegro.h>
#include <allegro5/allegro_native_dialog.h>

#include "game/controller.h"
#include "game/instance.h"
#include "game/profile.h"
#include "game/resources.h"
#include "game/song_list.h"
#include "game/state.h"
#include "kwf/atlas.h"
#include "kwf/kwf.h"
#include "kwf/resource.h"
#include "midi/io_allegro.h"

namespace {

constexpr int VIRTUAL_WIDTH = 960;
constexpr int VIRTUAL_HEIGHT = 540;
constexpr double TICKS_PER_SECOND = 60.0;
// Keyboard, mouse, joystick, audio, keep-aspect and touch.
constexpr int GAME_FLAGS = KWF_WANT_KEYBOARD | KWF_WANT_MOUSE | KWF_WANT_JOYSTICK |
                           KWF_WANT_AUDIO | KWF_KEEP_ASPECT | KWF_WANT_TOUCH;
static_assert(GAME_FLAGS == 335);

constexpr const char *GAME_SECTION = "Strumvale";
constexpr const char *SONGS_FOLDER = "data/songs";
constexpr const char *COPYRIGHT_SONGS_FOLDER = "data/songs_copyright";
constexpr const char *SONG_LIST_CACHE = "song_list.cache";
constexpr int DEFAULT_AV_DELAY = 15;
constexpr int FILENAME_SIZE = 1024;

void app_logic(void *data);
void app_render(void *data);

// The player's own library: the first argument (remembered for later starts unless the
// settings file cannot keep its name), else the remembered one; null when there is none.
const char *choose_user_library(int argc, char **argv) {
  if (argc > 1) {
    kwf_set_config_text(GAME_SECTION, "Library Path", argv[1]);
    return argv[1];
  }
  return al_get_config_value(kwf_config, GAME_SECTION, "Library Path");
}

void add_library_folder(SVL_SONG_LIST *list, const char *folder) {
  ALLEGRO_PATH *path = al_create_path_for_directory(folder);
  if (!path) return;
  svl_song_list_add_files(list, path, 0);
  al_destroy_path(path);
}

bool build_song_library(SVL_INSTANCE *instance, int argc, char **argv) {
  const char *user_folder = choose_user_library(argc, argv);
  const char *folders[] = {SONGS_FOLDER, COPYRIGHT_SONGS_FOLDER, user_folder};

  int songs = 0;
  int collections = 0;
  for (const char *folder : folders) {
    if (!folder) continue;
    songs += svl_song_list_count_files(folder, 0);
    collections += svl_song_list_count_collections(folder, 0);
  }
  if (songs <= 0) {
    std::printf("No songs found!\n");
    return false;
  }
  if (collections <= 0) std::printf("No collections found!\n");

  char cache_filename[FILENAME_SIZE] = "";
  if (kwf_can_keep_user_files())
    kwf_get_filename(al_path_cstr(kwf_data_path, ALLEGRO_NATIVE_PATH_SEP), SONG_LIST_CACHE,
                     cache_filename, FILENAME_SIZE);
  instance->song_list = svl_create_song_list(cache_filename, songs, collections);
  if (!instance->song_list) {
    std::printf("Could not create the song list!\n");
    return false;
  }
  for (const char *folder : folders) {
    if (folder) add_library_folder(instance->song_list, folder);
  }
  svl_song_list_collect_files(instance->song_list);
  svl_song_list_sort(instance->song_list, 0, nullptr);
  return true;
}

bool app_initialize(SVL_INSTANCE *instance, int argc, char **argv) {
  if (!kwf_initialize("Strumvale", VIRTUAL_WIDTH, VIRTUAL_HEIGHT, TICKS_PER_SECOND, app_logic,
                      app_render, GAME_FLAGS, instance)) {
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
  instance->state = SVL_STATE_TITLE;

  instance->game.av_delay = DEFAULT_AV_DELAY;
  if (const char *av_delay = al_get_config_value(kwf_config, GAME_SECTION, "av_delay"))
    instance->game.av_delay = std::atoi(av_delay);

  instance->selected_song = 0;
  instance->list_score_track = 1;
  instance->list_score_difficulty = 3;
  instance->game.player[0].track = 0;
  instance->game.player[0].difficulty = 0;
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
  int result = kwf_set_gfx_mode(VIRTUAL_WIDTH, VIRTUAL_HEIGHT, flags);
  if (result == KWF_GFX_DONE || result == KWF_GFX_FELL_BACK) return;

  al_set_config_value(kwf_config, "KWF", "display_width", "960");
  al_set_config_value(kwf_config, "KWF", "display_height", "540");
  al_set_config_value(kwf_config, "KWF", "force_fullscreen",
                      (flags & KWF_WANT_FULLSCREEN) ? "true" : "false");
  kwf_unload_resources();
  al_destroy_display(kwf_display);
  kwf_display = nullptr;
  kwf_set_gfx_mode(VIRTUAL_WIDTH, VIRTUAL_HEIGHT, flags);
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
  SVL_INSTANCE *instance = svl_create_instance();
  if (!instance) {
    std::printf("Error: could not create instance!\n");
    return -1;
  }
  bool started = app_initialize(instance, argc, argv);
  if (started)
    kwf_run();
  else
    std::printf("Error: could not initialize KWF!\n");
  app_exit(instance);
  svl_destroy_instance(instance);
  return started ? 0 : 1;
}
