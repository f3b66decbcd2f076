// KWF framework core: start-up, settings file, display modes and orderly exit.
// Depends on Allegro 5 and its add-ons (image, font, TrueType, audio, codecs, primitives,
// native dialogs) and on the framework's loop (timer and queue), view, window-icon, font
// (resource handlers) and music (stopped at shut-down) modules.
#include "kwf/kwf.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <allegro5/allegro_acodec.h>
#include <allegro5/allegro_audio.h>
#include <allegro5/allegro_font.h>
#include <allegro5/allegro_image.h>
#include <allegro5/allegro_native_dialog.h>
#include <allegro5/allegro_primitives.h>
#include <allegro5/allegro_ttf.h>

#include "kwf/font.h"
#include "kwf/config_table.h"
#include "kwf/music.h"
#include "kwf/safe_save.h"
#include "kwf/view.h"
#include "kwf/windows.h"

ALLEGRO_CONFIG *kwf_config;
char kwf_config_filename[KWF_MAX_TEXT];
ALLEGRO_PATH *kwf_config_path;
ALLEGRO_PATH *kwf_data_path;
ALLEGRO_PATH *kwf_temp_path;
char kwf_window_title[KWF_MAX_TEXT];
ALLEGRO_DISPLAY *kwf_display;
int kwf_flags;
int kwf_option[KWF_MAX_OPTIONS];
int kwf_virtual_display_width;
int kwf_virtual_display_height;
char *kwf_developer_name;
char *kwf_package_name;
KWF_VIEW *kwf_default_view;
ALLEGRO_COLOR kwf_color_white;
ALLEGRO_COLOR kwf_color_black;
bool kwf_quit;
ALLEGRO_STATE kwf_state_stack[KWF_MAX_STATES];
int kwf_state_stack_size;

namespace {

constexpr const char *DEVELOPER_NAME = "kwf";
constexpr const char *PACKAGE_NAME = "strumvale";
constexpr const char *CONFIG_FILE_NAME = "settings.ini";
constexpr const char *DATA_MARKER = "data/kwf.dat";
constexpr const char *SYSTEM_SHARE_FOLDER = "/usr/share/";
constexpr const char *WINDOW_ICON_NAME = "allegro_icon";
constexpr const char *SECTION_KWF = "KWF";
constexpr const char *SECTION_OPTIONS = "Options";

// A boolean setting counts only when it is exactly "true".
bool setting_is_true(const char *key) {
  const char *value = al_get_config_value(kwf_config, SECTION_KWF, key);
  return value && std::strcmp(value, "true") == 0;
}

bool setting_exists(const char *key) {
  return al_get_config_value(kwf_config, SECTION_KWF, key) != nullptr;
}

// Leading decimal digits (with sign) of a setting; 0 for none, clamped to int.
int parse_setting_int(const char *value) {
  long parsed = std::strtol(value, nullptr, 10);
  return static_cast<int>(std::clamp<long>(parsed, INT_MIN, INT_MAX));
}

int setting_int(const char *section, const char *key) {
  const char *value = al_get_config_value(kwf_config, section, key);
  return value ? parse_setting_int(value) : 0;
}

void set_setting_int(const char *section, const char *key, int value) {
  al_set_config_value(kwf_config, section, key, std::to_string(value).c_str());
}

std::string option_key(int index) { return "Key " + std::to_string(index); }

char *copy_text(const char *text) {
  size_t size = std::strlen(text) + 1;
  char *copy = static_cast<char *>(std::malloc(size));
  if (copy) std::memcpy(copy, text, size);
  return copy;
}

void replace_path(ALLEGRO_PATH *&path, int which) {
  al_destroy_path(path);
  path = al_get_standard_path(which);
}

const char *path_text(const ALLEGRO_PATH *path) {
  return path ? al_path_cstr(path, ALLEGRO_NATIVE_PATH_SEP) : "";
}

bool leaves_room_for_file_names(const ALLEGRO_PATH *folder) {
  return folder && std::strlen(path_text(folder)) + KWF_MAX_USER_FILE_NAME <= KWF_MAX_TEXT;
}

void load_config() {
  ALLEGRO_STATE state;
  al_store_state(&state, ALLEGRO_STATE_NEW_FILE_INTERFACE);
  al_set_standard_file_interface();
  ALLEGRO_CONFIG *loaded = kwf_config_filename[0] ? kwf_load_config_file(kwf_config_filename, -1, nullptr) : nullptr;
  // A file that is there but cannot be read still holds the player's settings: saving
  // this run's defaults over it would lose them.
  if (!loaded && kwf_config_filename[0] && al_filename_exists(kwf_config_filename)) {
    std::printf("Settings file \"%s\" cannot be read; it is kept as it is and settings will "
                "not be saved this run.\n",
                kwf_config_filename);
    kwf_config_filename[0] = '\0';
  }
  al_restore_state(&state);
  al_destroy_config(kwf_config);
  kwf_config = loaded ? loaded : al_create_config();
}

// Fills kwf_config_filename, or says in one line why nothing will be kept this run.
void name_config_file() {
  kwf_config_filename[0] = '\0';
  if (!kwf_can_keep_user_files()) {
    std::printf("Nothing will be saved this run: the user folder paths are too long for file "
                "names (\"%s\").\n",
                path_text(kwf_data_path));
    return;
  }
  kwf_get_filename(path_text(kwf_config_path), CONFIG_FILE_NAME, kwf_config_filename,
                   sizeof kwf_config_filename);
}

void load_options() {
  for (int i = 0; i < KWF_MAX_OPTIONS; i++) kwf_option[i] = setting_int(SECTION_OPTIONS, option_key(i).c_str());
}

// Audio counts only when the device, the sample voices and the codecs all came up.
bool install_audio() {
  if (!al_install_audio()) return false;
  if (al_reserve_samples(KWF_SAMPLE_VOICES) && al_init_acodec_addon()) return true;
  al_uninstall_audio();
  return false;
}

void install_devices(int flags) {
  if ((flags & KWF_WANT_AUDIO) && install_audio()) kwf_flags |= KWF_WANT_AUDIO;
  if ((flags & KWF_WANT_KEYBOARD) && al_install_keyboard()) kwf_flags |= KWF_WANT_KEYBOARD;
  if ((flags & KWF_WANT_MOUSE) && al_install_mouse()) kwf_flags |= KWF_WANT_MOUSE;
  if ((flags & KWF_WANT_JOYSTICK) && al_install_joystick()) kwf_flags |= KWF_WANT_JOYSTICK;
  for (KWF_TOUCH &touch : kwf_touch) touch = KWF_TOUCH{};
  // Allegro's X11 touch driver crashes when no display server answers; without any
  // screen there is nothing to touch either.
  if ((flags & KWF_WANT_TOUCH) && al_get_num_video_adapters() > 0 && al_install_touch_input())
    kwf_flags |= KWF_WANT_TOUCH;
}

void register_sources() {
  if (kwf_flags & KWF_WANT_KEYBOARD) al_register_event_source(kwf_queue, al_get_keyboard_event_source());
  if (kwf_flags & KWF_WANT_MOUSE) al_register_event_source(kwf_queue, al_get_mouse_event_source());
  if (kwf_flags & KWF_WANT_JOYSTICK) {
    al_register_event_source(kwf_queue, al_get_joystick_event_source());
    // Sticks beyond the table are not used: no slot can name them.
    int count = std::min(al_get_num_joysticks(), KWF_MAX_JOYSTICKS);
    for (int i = 0; i < count; i++) kwf_joystick[i] = al_get_joystick(i);
  }
  if (kwf_flags & KWF_WANT_TOUCH) al_register_event_source(kwf_queue, al_get_touch_input_event_source());
  al_register_event_source(kwf_queue, al_get_timer_event_source(kwf_timer));
}

// True when the data marker exists below folder.
bool marker_below(const ALLEGRO_PATH *folder) {
  ALLEGRO_PATH *marker = al_create_path(DATA_MARKER);
  if (!marker) return false;
  ALLEGRO_PATH *joined = al_clone_path(folder);
  bool found = joined && al_join_paths(joined, marker) && al_filename_exists(path_text(joined));
  al_destroy_path(joined);
  al_destroy_path(marker);
  return found;
}

// Moves to the folder that holds "data/": the working directory, the program's folder
// or the system-wide package folder, in that order.
void find_data() {
  if (al_filename_exists(DATA_MARKER)) return;
  ALLEGRO_PATH *resources = al_get_standard_path(ALLEGRO_RESOURCES_PATH);
  bool found = resources && marker_below(resources);
  if (found) al_change_directory(path_text(resources));
  al_destroy_path(resources);
  if (found || !kwf_package_name || !kwf_package_name[0]) return;
  std::string system_folder = std::string(SYSTEM_SHARE_FOLDER) + kwf_package_name;
  ALLEGRO_PATH *share = al_create_path_for_directory(system_folder.c_str());
  if (share && marker_below(share)) al_change_directory(system_folder.c_str());
  al_destroy_path(share);
}

void release_path(ALLEGRO_PATH *&path) {
  al_destroy_path(path);
  path = nullptr;
}

// Says why start-up failed (unless the failing step said it already), releases all it
// made and returns false. Allegro and its add-ons stay up for another try.
bool fail(const char *message = nullptr) {
  if (message) std::printf("%s\n", message);
  kwf_finish();
  al_destroy_config(kwf_config);
  kwf_config = nullptr;
  kwf_config_filename[0] = '\0';
  release_path(kwf_config_path);
  release_path(kwf_data_path);
  release_path(kwf_temp_path);
  kwf_flags = 0;
  return false;
}

// Changes the open display in place; see kwf_set_gfx_mode.
int change_display(int width, int height, int flags) {
  if ((flags & KWF_WANT_RESIZABLE) != (kwf_flags & KWF_WANT_RESIZABLE)) return KWF_GFX_NEEDS_NEW_DISPLAY;
  bool want_fullscreen = flags & KWF_WANT_FULLSCREEN;
  bool is_fullscreen = kwf_flags & KWF_WANT_FULLSCREEN;
  if (!want_fullscreen) {
    if (is_fullscreen) {
      if (!al_set_display_flag(kwf_display, ALLEGRO_FULLSCREEN_WINDOW, false)) return KWF_GFX_NEEDS_NEW_DISPLAY;
      kwf_flags &= ~KWF_WANT_FULLSCREEN;
    }
    if (!al_resize_display(kwf_display, width, height)) return KWF_GFX_FAILED;
  } else if (!is_fullscreen) {
    if (!al_set_display_flag(kwf_display, ALLEGRO_FULLSCREEN_WINDOW, true)) return KWF_GFX_NEEDS_NEW_DISPLAY;
    kwf_flags |= KWF_WANT_FULLSCREEN;
  }
  handle_view_resize();
  al_set_config_value(kwf_config, SECTION_KWF, "force_fullscreen",
                      (kwf_flags & KWF_WANT_FULLSCREEN) ? "true" : "false");
  kwf_store_display_size();
  if (kwf_default_view) {
    kwf_default_view->dirty = true;
    kwf_select_view(kwf_default_view);
  }
  return KWF_GFX_DONE;
}

// Creates the display with the flags asked for, else as a plain window of the same size.
// Returns KWF_GFX_DONE, KWF_GFX_FELL_BACK (only the plain window came up) or KWF_GFX_FAILED.
int open_display(int display_flags, int resizable_flag, int width, int height) {
  al_set_new_display_flags(display_flags);
  kwf_display = al_create_display(width, height);
  if (kwf_display) return KWF_GFX_DONE;
  al_set_new_display_flags(ALLEGRO_WINDOWED | resizable_flag);
  kwf_display = al_create_display(width, height);
  if (!kwf_display) return KWF_GFX_FAILED;
  kwf_flags &= ~KWF_WANT_FULLSCREEN;
  return KWF_GFX_FELL_BACK;
}

// Creates the display from the request and the "KWF" settings; see kwf_set_gfx_mode.
int create_display(int width, int height, int flags) {
  al_set_new_display_option(ALLEGRO_SUPPORTED_ORIENTATIONS,
                            width > height ? ALLEGRO_DISPLAY_ORIENTATION_LANDSCAPE
                                           : ALLEGRO_DISPLAY_ORIENTATION_PORTRAIT,
                            ALLEGRO_REQUIRE);

  int display_flags = 0;
  bool fullscreen = ((flags & KWF_WANT_FULLSCREEN) || setting_is_true("force_fullscreen")) &&
                    !setting_is_true("force_window");
  if (fullscreen) {
    display_flags |= setting_is_true("real_fullscreen") ? ALLEGRO_FULLSCREEN : ALLEGRO_FULLSCREEN_WINDOW;
    kwf_flags |= KWF_WANT_FULLSCREEN;
  } else {
    display_flags |= ALLEGRO_WINDOWED;
    kwf_flags &= ~KWF_WANT_FULLSCREEN;
  }
  int resizable_flag = 0;
  if (flags & KWF_WANT_RESIZABLE) {
    resizable_flag = ALLEGRO_RESIZABLE;
    kwf_flags |= KWF_WANT_RESIZABLE;
  } else {
    kwf_flags &= ~KWF_WANT_RESIZABLE;
  }
  display_flags |= resizable_flag;
  if (setting_is_true("force_opengl") || (flags & KWF_WANT_OPENGL)) {
    display_flags |= ALLEGRO_OPENGL;
    kwf_flags |= KWF_WANT_OPENGL;
  }
  bool keep_aspect = setting_exists("force_aspect_ratio") ? setting_is_true("force_aspect_ratio")
                                                          : (flags & KWF_KEEP_ASPECT) != 0;
  kwf_flags = keep_aspect ? (kwf_flags | KWF_KEEP_ASPECT) : (kwf_flags & ~KWF_KEEP_ASPECT);
  if (flags & KWF_CROP_TO_FILL) kwf_flags |= KWF_CROP_TO_FILL;
  if (setting_is_true("force_letterbox")) kwf_flags &= ~KWF_CROP_TO_FILL;
  al_set_new_display_option(ALLEGRO_VSYNC, 1, ALLEGRO_SUGGEST);

  int display_width = width;
  int display_height = height;
  if (setting_exists("display_width") && setting_exists("display_height")) {
    display_width = setting_int(SECTION_KWF, "display_width");
    display_height = setting_int(SECTION_KWF, "display_height");
  }
  bool place_window = setting_is_true("save_window_pos") && setting_exists("window_pos_x") &&
                      setting_exists("window_pos_y");
  int window_x = setting_int(SECTION_KWF, "window_pos_x");
  int window_y = setting_int(SECTION_KWF, "window_pos_y");
  if (place_window) al_set_new_window_position(window_x, window_y);

  int result = open_display(display_flags, resizable_flag, display_width, display_height);
  // A stored size no display can have (0, negative, beyond the screen) must not lock the
  // player out until the file is edited by hand: the requested size gets one more try.
  if (result == KWF_GFX_FAILED && (display_width != width || display_height != height))
    result = open_display(display_flags, resizable_flag, width, height);
  if (result == KWF_GFX_FAILED) return KWF_GFX_FAILED;

  al_register_event_source(kwf_queue, al_get_display_event_source(kwf_display));
  kwf_virtual_display_width = width;
  kwf_virtual_display_height = height;
  al_set_window_title(kwf_display, kwf_window_title);
  if (place_window) al_set_window_position(kwf_display, window_x, window_y);
  if (kwf_default_view) handle_view_resize();
  return result;
}

}  // namespace

bool kwf_initialize(const char *name, int virtual_width, int virtual_height,
                    double ticks_per_second, KWF_PROC logic_proc, KWF_PROC render_proc,
                    int flags, void *user_data) {
  std::free(kwf_developer_name);
  std::free(kwf_package_name);
  kwf_developer_name = copy_text(DEVELOPER_NAME);
  kwf_package_name = copy_text(PACKAGE_NAME);
  kwf_flags = 0;
  kwf_quit = false;
  if (!name) name = "";
  kwf_register_font_resource_handlers();

  if (!al_init()) return fail("Could not initialize Allegro!");
  al_set_app_name(name);
  al_set_org_name(kwf_developer_name);

  replace_path(kwf_config_path, ALLEGRO_USER_SETTINGS_PATH);
  replace_path(kwf_data_path, ALLEGRO_USER_DATA_PATH);
  replace_path(kwf_temp_path, ALLEGRO_TEMP_PATH);
  kwf_setup_directories(path_text(kwf_config_path));
  kwf_setup_directories(path_text(kwf_data_path));

  name_config_file();
  load_config();
  load_options();

  if (!al_init_image_addon()) return fail("Failed to initialize image add-on!");
  al_init_font_addon();
  if (!al_init_ttf_addon()) return fail("Failed to initialize TTF add-on!");

  install_devices(flags);
  al_init_primitives_addon();
  al_init_native_dialog_addon();

  std::snprintf(kwf_window_title, sizeof kwf_window_title, "%s", name);
  al_set_new_window_title(kwf_window_title);

  if (!kwf_create_loop(ticks_per_second)) return fail();

  if (flags & KWF_HEADLESS) {
    kwf_flags |= KWF_HEADLESS;
    // No display, but tools still see the virtual size they asked for.
    kwf_virtual_display_width = virtual_width;
    kwf_virtual_display_height = virtual_height;
  } else if (kwf_set_gfx_mode(virtual_width, virtual_height, flags) == KWF_GFX_FAILED) {
    return fail("Failed to create display!");
  }
  register_sources();

  if (kwf_display) {
    kwf_default_view = kwf_create_view(0, 0, al_get_display_width(kwf_display),
                                       al_get_display_height(kwf_display), virtual_width / 2,
                                       virtual_height / 2, kwf_flags);
    if (!kwf_default_view) return fail("Failed to create default view!");
    kwf_select_view(kwf_default_view);
  }

  kwf_color_white = al_map_rgba_f(1, 1, 1, 1);
  kwf_color_black = al_map_rgba_f(0, 0, 0, 1);
  al_set_new_bitmap_flags(al_get_new_bitmap_flags() | ALLEGRO_MIN_LINEAR | ALLEGRO_MAG_LINEAR);
  al_inhibit_screensaver(true);

  kwf_logic_proc = logic_proc;
  kwf_render_proc = render_proc;
  kwf_user_data = user_data;
  find_data();
  return true;
}

int kwf_set_gfx_mode(int width, int height, int flags) {
  if (!kwf_config || !kwf_queue) return KWF_GFX_FAILED;
  if (setting_is_true("force_resizable")) flags |= KWF_WANT_RESIZABLE;
  int result = kwf_display ? change_display(width, height, flags) : create_display(width, height, flags);
  if (kwf_display) {
    kwf_set_windows_icon(WINDOW_ICON_NAME);
    al_set_new_window_position(INT_MAX, INT_MAX);
  }
  return result;
}

void kwf_store_display_size(void) {
  if (!kwf_display || !kwf_config) return;
  set_setting_int(SECTION_KWF, "display_width", al_get_display_width(kwf_display));
  set_setting_int(SECTION_KWF, "display_height", al_get_display_height(kwf_display));
}

void kwf_set_option(int index, int value) {
  if (index < 0 || index >= KWF_MAX_OPTIONS) return;
  kwf_option[index] = value;
  if (kwf_config) set_setting_int(SECTION_OPTIONS, option_key(index).c_str(), value);
}

bool kwf_save_config(void) {
  if (!kwf_config || !kwf_config_filename[0]) return false;
  return kwf_save_config_file(kwf_config_filename, kwf_config);
}

bool kwf_can_keep_user_files(void) {
  return leaves_room_for_file_names(kwf_config_path) && leaves_room_for_file_names(kwf_data_path);
}

bool kwf_is_storable_text(const char *text) {
  for (const char *c = text; c && *c; c++) {
    auto byte = static_cast<unsigned char>(*c);
    if (byte < 32 || byte == 127) return false;
  }
  return text != nullptr && kwf_is_comparable_config_text(text, std::strlen(text));
}

bool kwf_set_config_text(const char *section, const char *key, const char *value) {
  if (!kwf_config || !key || !value) return false;
  if (!kwf_is_storable_text(value)) {
    std::printf("\"%s\" is not stored: the value holds a control character (such as a line "
                "break) or bytes that the settings file cannot keep.\n",
                key);
    return false;
  }
  al_set_config_value(kwf_config, section, key, value);
  return true;
}

void kwf_exit(void) {
  // Without a window there is no position; a headless run keeps the stored one.
  if (kwf_display && kwf_config) {
    int x = 0;
    int y = 0;
    al_get_window_position(kwf_display, &x, &y);
    set_setting_int(SECTION_KWF, "window_pos_x", x);
    set_setting_int(SECTION_KWF, "window_pos_y", y);
  }
  kwf_save_config();
  kwf_quit = true;
}

void kwf_finish(void) {
  // The music and fade threads end here, before anything they could touch goes away.
  kwf_stop_music();
  // The default view belongs to the display it covers.
  if (kwf_default_view) {
    if (kwf_get_current_view() == kwf_default_view) kwf_current_view = nullptr;
    kwf_destroy_view(kwf_default_view);
    kwf_default_view = nullptr;
  }
  if (kwf_display) al_destroy_display(kwf_display);
  kwf_display = nullptr;
  kwf_destroy_loop();
  std::free(kwf_developer_name);
  kwf_developer_name = nullptr;
  std::free(kwf_package_name);
  kwf_package_name = nullptr;
}

bool kwf_push_state(int flags) {
  if (kwf_state_stack_size >= KWF_MAX_STATES) return false;
  al_store_state(&kwf_state_stack[kwf_state_stack_size++], flags);
  return true;
}

bool kwf_pop_state(void) {
  if (kwf_state_stack_size <= 0) return false;
  al_restore_state(&kwf_state_stack[--kwf_state_stack_size]);
  return true;
}
