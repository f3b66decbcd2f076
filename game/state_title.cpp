// The title screen: its menus and their callbacks, the preview song, the controller
// re-binding, the library folder chooser and the start of the A/V delay set-up.
#include "game/state_title.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include <allegro5/allegro_font.h>
#include <allegro5/allegro_native_dialog.h>

#include "game/controller.h"
#include "game/gui.h"
#include "game/instance.h"
#include "game/library.h"
#include "game/profile.h"
#include "game/resources.h"
#include "game/settings.h"
#include "game/song.h"
#include "game/song_audio.h"
#include "game/song_list.h"
#include "game/state.h"
#include "game/text_entry.h"
#include "kwf/gui.h"
#include "kwf/handle.h"
#include "kwf/kwf.h"
#include "kwf/resource.h"
#include "kwf/rng.h"

char svl_new_profile_buffer[SVL_NEW_PROFILE_BUFFER_SIZE];

namespace {

// Left margin of every title menu line, in virtual units.
constexpr int MENU_X = 8;
constexpr int LINE_SIZE = 256;
// A track and difficulty count as playable for the A/V set-up only with at least this many notes.
constexpr int PLAYABLE_NOTES = 6;
// svl_title_logic decrements input_block before the menu logic reads it, so the first tick after a
// capture passes 1 and the next passes 0.
constexpr int BLOCKED_TICKS_AFTER_BINDING = 2;
// Flags for captions. COPIED_ITEM is used where the text sits in a stack buffer that ends with the
// builder's loop body.
constexpr int CAPTION = KWF_GUI_STATIC | KWF_GUI_SHADOW;
constexpr int ITEM = KWF_GUI_SHADOW;
constexpr int COPIED_ITEM = KWF_GUI_OWN_COPY | KWF_GUI_SHADOW;

const ALLEGRO_COLOR BACKGROUND = {0.5f, 0.25f, 0.25f, 1.0f};
const ALLEGRO_COLOR LOGO_TINT = {0.0f, 0.0f, 0.0f, 0.125f};
const ALLEGRO_COLOR DIMMED = {0.75f, 0.75f, 0.75f, 0.75f};

// One template for each binding, indexed by binding number; the two %s take the device name and
// the binding name. The prompt keeps only the text before " (".
constexpr const char *binding_template[SVL_GUITAR_BINDINGS] = {
    "Green Fret (%s - %s)", "Red Fret (%s - %s)",   "Yellow Fret (%s - %s)",
    "Blue Fret (%s - %s)",  "Orange Fret (%s - %s)", "Strum Down (%s - %s)",
    "Strum Up (%s - %s)",   "Strum Fast (%s - %s)", "Menu (%s - %s)",
};

SVL_INSTANCE *instance_of(void *data) { return static_cast<SVL_INSTANCE *>(data); }

// The binding waiting for its new input, and the font of its prompt, shown on the
// screen while the capture blocks.
int binding_being_captured = -1;
// Points at the instance's font pointer, so the render reads whatever font is loaded when it
// draws.
ALLEGRO_FONT **prompt_font = nullptr;

// Without a large font every line gets y 0 and the lines stack on top of each other.
int line_height(const SVL_INSTANCE *instance) {
  return instance->large_font ? al_get_font_line_height(instance->large_font) : 0;
}

// Menu lines in the instance's large font, white until the first recolouring.
struct MENU_BUILDER {
  KWF_GUI *menu;
  SVL_INSTANCE *instance;
  // Places the line at row times the line height: with a 30-unit font, row 3 sits at y 90. Row 1
  // is left empty in every menu as a gap under the caption.
  void line(int row, const char *text, KWF_GUI_PROC proc, int flags) {
    kwf_add_gui_text_element(menu, proc, text, &instance->large_font, MENU_X, row * line_height(instance),
                             kwf_color_white, flags);
  }
};

void switch_menu(SVL_INSTANCE *instance, int slot) { svl_select_menu(&instance->title, slot); }

// Only spaces count as invisible: "  a" is true, while "   " and "" are false.
bool has_visible_character(const char *text) {
  for (; *text; text++)
    if (*text != ' ') return true;
  return false;
}

// --- Menus ---

KWF_GUI *create_menu(SVL_TITLE *title, int slot) {
  // The slot's old menu is destroyed before a new one is made. When creation fails, the slot is
  // left null and the caller gets null.
  kwf_destroy_gui(title->menu[slot]);
  title->menu[slot] = kwf_create_gui(0, 0);
  return title->menu[slot];
}

bool create_main_menu(SVL_INSTANCE *instance) {
  MENU_BUILDER build{create_menu(&instance->title, SVL_MENU_MAIN), instance};
  if (!build.menu) return false;
  build.line(0, "Strumvale", nullptr, CAPTION);
  build.line(2, "Play", svl_menu_proc_play, ITEM);
  build.line(3, "Options", svl_menu_proc_options, ITEM);
  build.line(4, "Quit", svl_menu_proc_quit, ITEM);
  return true;
}

bool create_new_profile_menu(SVL_INSTANCE *instance) {
  MENU_BUILDER build{create_menu(&instance->title, SVL_MENU_NEW_PROFILE), instance};
  if (!build.menu) return false;
  build.line(0, "Strumvale - New Profile", nullptr, CAPTION);
  // The text entry writes into the buffer, so the line shows each key as it arrives.
  build.line(2, svl_new_profile_buffer, nullptr, CAPTION);
  build.line(3, "Okay", svl_menu_proc_profiles_new_ok, ITEM);
  build.line(4, "Cancel", svl_menu_proc_profiles_new_cancel, ITEM);
  return true;
}

bool create_options_menu(SVL_INSTANCE *instance) {
  MENU_BUILDER build{create_menu(&instance->title, SVL_MENU_OPTIONS), instance};
  if (!build.menu) return false;
  build.line(0, "Strumvale - Options", nullptr, CAPTION);
  build.line(2, "Controllers", svl_menu_proc_options_controllers, ITEM);
  build.line(3, "A/V Setup", svl_menu_proc_options_av_setup, ITEM);
  build.line(4, "Select Library Folder", svl_menu_proc_options_library, ITEM);
  build.line(5, "Back", svl_menu_proc_options_back, ITEM);
  return true;
}

bool create_exit_menu(SVL_INSTANCE *instance) {
  MENU_BUILDER build{create_menu(&instance->title, SVL_MENU_EXIT), instance};
  if (!build.menu) return false;
  build.line(0, "Exit to OS?", nullptr, CAPTION);
  build.line(2, "Yes", svl_menu_proc_exit_yes, ITEM);
  build.line(3, "No", svl_menu_proc_exit_no, ITEM);
  return true;
}

// A random song of the library plays behind the menus; an empty library plays nothing.
void start_preview(SVL_TITLE *title, const SVL_SONG_LIST *song_list) {
  // Both a missing list and one with zero entries leave preview_audio as it is. The pick is taken
  // modulo the count: a random 17 with 5 entries plays entry 2.
  if (!song_list || song_list->entries <= 0) return;
  int pick = kwf_rand(&title->rng) % song_list->entries;
  title->preview_audio = svl_load_song_audio(song_list->entry[pick]->path);
  // A song whose audio cannot be loaded simply plays nothing.
  if (title->preview_audio) svl_play_song_audio(title->preview_audio);
}

}  // namespace

// --- Menu callbacks ---

int svl_menu_proc_play(void *data, int, KWF_GUI *) {
  SVL_INSTANCE *instance = instance_of(data);
  // The profiles menu is rebuilt on each visit, so it lists the profiles as they are now.
  svl_create_profiles_menu(instance);
  switch_menu(instance, SVL_MENU_PROFILES);
  return 1;
}

int svl_menu_proc_options(void *data, int, KWF_GUI *) {
  switch_menu(instance_of(data), SVL_MENU_OPTIONS);
  return 1;
}

int svl_menu_proc_quit(void *data, int, KWF_GUI *) {
  switch_menu(instance_of(data), SVL_MENU_EXIT);
  return 1;
}

int svl_menu_proc_exit_yes(void *, int, KWF_GUI *) {
  kwf_exit();
  return 1;
}

int svl_menu_proc_exit_no(void *data, int, KWF_GUI *) {
  switch_menu(instance_of(data), SVL_MENU_MAIN);
  return 1;
}

int svl_menu_proc_profiles_select(void *data, int index, KWF_GUI *) {
  SVL_INSTANCE *instance = instance_of(data);
  // Profile lines follow the caption: index 1 chooses profile 0. Out-of-range indexes and a
  // missing profile set do nothing.
  int chosen = index - 1;  // element 0 is the caption
  if (!instance->profiles || chosen < 0 || chosen >= instance->profiles->count) return 1;
  instance->game.player[0].profile = &instance->profiles->profile[chosen];
  // The touch data is cleared before the song list is asked for, so the touch that chose the
  // profile does not carry over to the song list.
  kwf_clear_touch_data();
  svl_request_state(instance, SVL_STATE_SONG_SELECT);
  return 1;
}

void svl_new_profile_entry_callback(void *data, int key) {
  constexpr int ENTER = 13;
  if (key != ENTER) return;
  svl_menu_proc_profiles_new_ok(data, 0, nullptr);
  // Clearing the key keeps this Enter press from also activating a line of the profiles menu,
  // which is now current.
  kwf_key[ALLEGRO_KEY_ENTER] = false;
}

int svl_menu_proc_profiles_new(void *data, int, KWF_GUI *) {
  SVL_INSTANCE *instance = instance_of(data);
  // Typing starts from empty text, is bounded by the buffer's full size and allows at most
  // SVL_PROFILE_NAME_CHARACTERS characters.
  svl_begin_text_entry(instance, "", svl_new_profile_buffer, sizeof svl_new_profile_buffer,
                       SVL_PROFILE_NAME_CHARACTERS, svl_new_profile_entry_callback);
  switch_menu(instance, SVL_MENU_NEW_PROFILE);
  return 1;
}

int svl_menu_proc_profiles_new_ok(void *data, int, KWF_GUI *) {
  SVL_INSTANCE *instance = instance_of(data);
  // The entry ends before the buffer is read, so the name is final.
  svl_end_text_entry();
  // A name of spaces alone names nobody.
  if (has_visible_character(svl_new_profile_buffer)) svl_add_profile(instance->profiles, svl_new_profile_buffer);
  // The menu is rebuilt whether or not a profile was added.
  svl_create_profiles_menu(instance);
  switch_menu(instance, SVL_MENU_PROFILES);
  return 1;
}

int svl_menu_proc_profiles_new_cancel(void *data, int, KWF_GUI *) {
  svl_end_text_entry();
  switch_menu(instance_of(data), SVL_MENU_PROFILES);
  return 1;
}

int svl_menu_proc_options_controllers(void *data, int, KWF_GUI *) {
  SVL_INSTANCE *instance = instance_of(data);
  if (svl_create_controller_menu(instance)) switch_menu(instance, SVL_MENU_CONTROLLERS);
  return 1;
}

// Waits for the player's new input for the line's binding, keeps it in the settings and
// shows it on the same line. The input that ended the capture must not drive the menu.
int svl_menu_proc_options_controller_set(void *data, int index, KWF_GUI *) {
  SVL_INSTANCE *instance = instance_of(data);
  SVL_TITLE *title = &instance->title;
  KWF_CONTROLLER *guitar = instance->controller_state.controller;
  // The capture blocks, so the logic timer is stopped until the capture is over.
  kwf_stop_logic_timer();
  // Binding lines follow the caption: line index 1 is binding 0.
  binding_being_captured = index - 1;
  prompt_font = &instance->large_font;
  kwf_render(true);  // the prompt, before the capture blocks
  kwf_bind_controller(guitar, index - 1);
  // Reset right after the capture, so later frames show no prompt.
  binding_being_captured = -1;
  kwf_write_controller_config(kwf_config, SVL_GUITAR_SECTION, guitar);
  // Rebuilding the menu puts the new binding's name on its line. The selection is then set back to
  // the same line, because the new menu does not go through svl_select_menu.
  svl_create_controller_menu(instance);
  if (title->menu[SVL_MENU_CONTROLLERS]) title->menu[SVL_MENU_CONTROLLERS]->selected = index;
  title->input_block = BLOCKED_TICKS_AFTER_BINDING;
  kwf_start_logic_timer();
  // Events that came in during the capture are processed here, and then Enter is cleared so the
  // input that ended the capture cannot activate the line again.
  kwf_process_events(false);
  kwf_key[ALLEGRO_KEY_ENTER] = false;
  return 1;
}

int svl_menu_proc_options_controller_back(void *data, int, KWF_GUI *) {
  switch_menu(instance_of(data), SVL_MENU_OPTIONS);
  return 1;
}

// The first playable list of the first song of the library plays on the board while the
// player tunes the delay; when it cannot start, the options menu stays.
int svl_menu_proc_options_av_setup(void *data, int, KWF_GUI *) {
  SVL_INSTANCE *instance = instance_of(data);
  SVL_GAME *game = &instance->game;
  const SVL_SONG_LIST *list = instance->song_list;
  // Needs at least one song and one profile; profile 0 plays.
  if (!list || list->entries <= 0 || !instance->profiles || instance->profiles->count <= 0) return 1;
  const SVL_SONG_LIST_ENTRY *entry = list->entry[0];
  // The game record's previous chart is released before the first song's chart replaces it.
  svl_destroy_song(game->song);
  game->song = svl_load_song(entry->path);
  if (!game->song) return 1;
  SVL_GAME_REQUEST request{entry, nullptr, 0, 0, &instance->profiles->profile[0], game->no_fail != 0, false,
                           SVL_STATE_AV_SETUP, SVL_STATE_TITLE};
  bool found = false;
  // The search goes track by track, then difficulty by difficulty, and both loops stop at the
  // first match. For example, if no difficulty of track 0 reaches 6 notes but track 1 difficulty 2
  // has 40, the result is track 1, difficulty 2.
  for (int t = 0; t < SVL_SONG_MAX_TRACKS && !found; t++)
    for (int d = 0; d < SVL_SONG_DIFFICULTIES && !found; d++)
      if (game->song->track[t][d].note_count >= PLAYABLE_NOTES) {
        request.track = t;
        request.difficulty = d;
        found = true;
      }
  // The request is made even when nothing was found; it then uses track 0, difficulty 0.
  svl_request_game(instance, &request);
  return 1;
}

// The native folder chooser; on a choice the library is scanned again with that folder.
int svl_menu_proc_options_library(void *data, int, KWF_GUI *) {
  SVL_INSTANCE *instance = instance_of(data);
  // The native dialog blocks, so the logic timer is paused around it.
  kwf_stop_logic_timer();
  // The result of the call with null is used as the dialog's starting folder.
  const char *current = svl_choose_library_folder(nullptr);
  ALLEGRO_FILECHOOSER *dialog = al_create_native_file_dialog(current, "Choose Song Library Location", nullptr,
                                                             ALLEGRO_FILECHOOSER_FOLDER);
  // A dialog that cannot be created, a cancel and an empty choice all leave the library unchanged.
  if (dialog && al_show_native_file_dialog(kwf_display, dialog) && al_get_native_file_dialog_count(dialog) > 0) {
    // The path handle owns the path. The string from al_path_cstr belongs to that path, so folder
    // is valid only inside this block.
    KWF_PATH_HANDLE chosen(al_create_path_for_directory(al_get_native_file_dialog_path(dialog, 0)));
    if (chosen) {
      const char *folder = al_path_cstr(chosen.get(), '/');
      // The old library is destroyed before the new scan. The selection goes back to 0, because
      // the old index may lie past the end of the new list.
      svl_destroy_song_list(instance->song_list);
      instance->song_list = svl_scan_library(folder, &instance->large_font, nullptr);
      instance->selected_song = 0;
      // The folder is stored only when kwf_quit is not set after the scan.
      if (!kwf_quit) svl_choose_library_folder(folder);
    }
  }
  if (dialog) al_destroy_native_file_dialog(dialog);
  kwf_start_logic_timer();
  return 1;
}

bool svl_title_initialize(SVL_TITLE *title, SVL_INSTANCE *instance, SVL_SONG_LIST *song_list) {
  kwf_set_gui_driver(nullptr);
  // Every slot is nulled first, so svl_title_exit can release a screen whose set-up failed
  // halfway.
  for (KWF_GUI *&menu : title->menu) menu = nullptr;
  // Seeding from the clock makes the preview song differ from one initialisation to the next.
  kwf_srand(&title->rng, static_cast<uint32_t>(std::time(nullptr)));
  if (!kwf_load_resource(reinterpret_cast<void **>(&title->logo), KWF_RESOURCE_TYPE_BITMAP, SVL_LOGO_FILE, 0, 0, 0))
    return false;
  // The profiles and controller menus are not made here; their callbacks build them when they are
  // opened.
  if (!create_main_menu(instance) || !create_new_profile_menu(instance) || !create_options_menu(instance) ||
      !create_exit_menu(instance))
    return false;
  start_preview(title, song_list);
  return true;
}

void svl_title_exit(SVL_TITLE *title) {
  svl_destroy_song_audio(title->preview_audio);
  title->preview_audio = nullptr;
  if (title->logo) kwf_destroy_resource(title->logo);
  title->logo = nullptr;
  // Each slot is nulled after it is destroyed, so a second call finds nothing to release.
  for (KWF_GUI *&menu : title->menu) {
    kwf_destroy_gui(menu);
    menu = nullptr;
  }
}

void svl_title_logic(SVL_TITLE *title, SVL_INSTANCE *instance) {
  // The block counts down even while no menu is shown.
  if (title->input_block > 0) title->input_block--;
  if (title->current_menu >= 0 && title->current_menu < SVL_TITLE_MAX_MENUS)
    svl_title_menu_logic(title->menu[title->current_menu], &instance->controller_state, title->input_block, true,
                         instance);
  // Once a callback has asked for another screen, recolouring is left out for this tick.
  if (svl_is_state_change_pending(instance)) return;
  if (title->current_menu >= 0 && title->current_menu < SVL_TITLE_MAX_MENUS)
    svl_update_gui_colors(title->menu[title->current_menu], kwf_color_white, kwf_color_white, DIMMED);
}

void svl_title_render(SVL_TITLE *title) {
  al_clear_to_color(BACKGROUND);
  if (title->logo)
    al_draw_tinted_bitmap(title->logo, LOGO_TINT,
                          static_cast<float>(SVL_VIRTUAL_WIDTH / 2 - al_get_bitmap_width(title->logo) / 2),
                          static_cast<float>(SVL_VIRTUAL_HEIGHT / 2 - al_get_bitmap_height(title->logo) / 2), 0);
  if (title->current_menu >= 0 && title->current_menu < SVL_TITLE_MAX_MENUS)
    kwf_render_gui(title->menu[title->current_menu]);
  if (binding_being_captured >= 0 && binding_being_captured < SVL_GUITAR_BINDINGS) {
    // Shown once, just before the capture waits for the player.
    char name[LINE_SIZE];
    char prompt[LINE_SIZE * 2];
    std::snprintf(name, sizeof name, "%s", binding_template[binding_being_captured]);
    // For example, "Green Fret (%s - %s)" becomes "Green Fret".
    if (char *cut = std::strstr(name, " (")) *cut = '\0';
    std::snprintf(prompt, sizeof prompt, "Press the new input for %s (Escape keeps the old one)", name);
    ALLEGRO_FONT *font = prompt_font ? *prompt_font : nullptr;
    if (font)
      al_draw_text(font, kwf_color_white, SVL_VIRTUAL_WIDTH / 2.0f,
                   static_cast<float>(SVL_VIRTUAL_HEIGHT - al_get_font_line_height(font)), ALLEGRO_ALIGN_CENTRE,
                   prompt);
  }
}

void svl_select_menu(SVL_TITLE *title, int slot) {
  // An out-of-range or empty slot is still stored as current; logic and render then check the
  // bounds, or find the slot empty.
  title->current_menu = slot;
  if (slot < 0 || slot >= SVL_TITLE_MAX_MENUS || !title->menu[slot]) return;
  // Starting from -1, selecting the next element picks the first selectable line, after the static
  // caption.
  title->menu[slot]->selected = -1;
  kwf_select_next_gui_element(title->menu[slot]);
}

bool svl_create_profiles_menu(SVL_INSTANCE *instance) {
  MENU_BUILDER build{create_menu(&instance->title, SVL_MENU_PROFILES), instance};
  if (!build.menu) return false;
  build.line(0, "Strumvale - Profiles", nullptr, CAPTION);
  // With two profiles, rows 2 and 3 hold the profiles, row 4 holds "New Profile" and row 5 holds
  // "Back". The element indexes are 1 and 2, as svl_menu_proc_profiles_select expects.
  int row = 2;
  const SVL_PROFILES *profiles = instance->profiles;
  int count = profiles ? profiles->count : 0;
  for (int i = 0; i < count; i++) {
    char name[LINE_SIZE];
    // A profile without a name gets an empty line.
    std::snprintf(name, sizeof name, "%s", profiles->profile[i].name ? profiles->profile[i].name : "");
    build.line(row++, name, svl_menu_proc_profiles_select, COPIED_ITEM);
  }
  // "New Profile" is offered only while there is room for another profile.
  if (count < SVL_MAX_PROFILES) build.line(row++, "New Profile", svl_menu_proc_profiles_new, ITEM);
  build.line(row, "Back", svl_menu_proc_profiles_back, ITEM);
  return true;
}

bool svl_create_controller_menu(SVL_INSTANCE *instance) {
  MENU_BUILDER build{create_menu(&instance->title, SVL_MENU_CONTROLLERS), instance};
  if (!build.menu) return false;
  const KWF_CONTROLLER *guitar = instance->controller_state.controller;
  build.line(0, "Strumvale - Controller Setup", nullptr, CAPTION);
  for (int binding = 0; binding < SVL_GUITAR_BINDINGS; binding++) {
    // Both names come from one static buffer each: copy the first before the second.
    char device[KWF_CONTROLLER_MAX_NAME];
    // Without a guitar, both names read "N/A".
    std::snprintf(device, sizeof device, "%s", guitar ? kwf_get_controller_name(guitar, binding) : "N/A");
    char line[LINE_SIZE * 2];
    std::snprintf(line, sizeof line, binding_template[binding], device,
                  guitar ? kwf_get_controller_binding_name(guitar, binding) : "N/A");
    // Binding b sits at row 2 + b and is element b + 1, which is why
    // svl_menu_proc_options_controller_set subtracts 1.
    build.line(2 + binding, line, svl_menu_proc_options_controller_set, COPIED_ITEM);
  }
  // "Back" comes on the row after the last binding.
  build.line(2 + SVL_GUITAR_BINDINGS, "Back", svl_menu_proc_options_controller_back, ITEM);
  return true;
}
