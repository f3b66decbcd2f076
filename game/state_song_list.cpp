// The song selection screens: the hand-made scrolling song list with its filter, and
// the track and difficulty menus that lead into the game.
// Depends on Allegro (fonts, primitives for the message band), the framework's input
// tables, views and menus, the song library and chart, text entry, the guitar, the
// title screen (logo, profiles menu) and the game screen.
#include "game/state_song_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>
#include <allegro5/allegro_primitives.h>  // the band behind a message

#include "game/controller.h"
#include "game/gui.h"
#include "game/instance.h"
#include "game/profile.h"
#include "game/settings.h"
#include "game/song_list.h"
#include "game/state.h"
#include "game/state_game.h"
#include "game/state_title.h"
#include "game/text_entry.h"
#include "kwf/gui.h"
#include "kwf/kwf.h"
#include "kwf/view.h"

namespace {

constexpr int DEFAULT_LINE_HEIGHT = 20;  // before the first tick has measured the font
constexpr int KEY_TAB = 9;
constexpr int SORT_TYPES = 3;
constexpr int SHADOW_OFFSET = 4;         // list lines and captions
constexpr int UNSELECTED_DROP = 2;       // an unselected line sits lower and right
constexpr int MENU_X = 8;
constexpr int CAPTION_MARGIN = 4;        // the autoplay caption above the bottom edge
// A touch that moves further than this from where it was held starts dragging.
constexpr double DRAG_THRESHOLD = 2.0;
// A touch held still longer than this many ticks selects the song under it.
constexpr int LONG_PRESS_TICKS = 5;
// Ticks after a tap's tick before the tapped song starts: the highlight shows meanwhile.
constexpr int TAP_START_TICKS = 15;
constexpr double COAST_SLOWDOWN = 0.25;  // momentum lost a tick after the finger is lifted
constexpr int LINE_SIZE = SVL_SONG_LIST_ARTIST_SIZE + SVL_SONG_LIST_TITLE_SIZE + 4;
constexpr int KEY_SIZE = 48;
constexpr int MIN_NOTES = 5;  // a track or difficulty is offered with more notes than this

constexpr const char *sort_type_name[SORT_TYPES] = {"Artist", "Title", "Collection"};
constexpr const char *difficulty_name[SVL_SONG_DIFFICULTIES] = {"Easy", "Medium", "Hard", "Expert"};

const ALLEGRO_COLOR WHITE = {1.0f, 1.0f, 1.0f, 1.0f};
const ALLEGRO_COLOR UNSELECTED_LINE = {0.75f, 0.75f, 0.75f, 1.0f};
const ALLEGRO_COLOR UNSELECTED_MENU_LINE = {0.75f, 0.75f, 0.75f, 0.75f};
const ALLEGRO_COLOR LOGO_TINT = {0.0f, 0.0f, 0.0f, 0.125f};
const ALLEGRO_COLOR MESSAGE_BAND = {0.0f, 0.0f, 0.0f, 0.75f};
// Backgrounds by the flags in force, so the player sees them before the game starts.
const ALLEGRO_COLOR BACKGROUND_PLAIN = {0.5f, 0.25f, 0.25f, 1.0f};
const ALLEGRO_COLOR BACKGROUND_NO_FAIL = {0.25f, 0.25f, 0.5f, 1.0f};
const ALLEGRO_COLOR BACKGROUND_AUTOPLAY = {0.25f, 0.5f, 0.25f, 1.0f};
const ALLEGRO_COLOR BACKGROUND_BOTH = {0.25f, 0.5f, 0.5f, 1.0f};

constexpr const char *NO_PLAYABLE_PART = "This song has no playable part.";
constexpr const char *NO_SONGS = "No songs found.";
constexpr const char *NO_SONGS_HINT = "Choose a library folder in Options > Select Library Folder.";
constexpr const char *AUTOPLAY_CAPTION = "Autoplay: the bot plays this song; nothing is stored (blue fret or A)";

}  // namespace

int svl_song_list_space = DEFAULT_LINE_HEIGHT;
int svl_song_list_visible = DEFAULT_LINE_HEIGHT;
double svl_song_list_scroll_pos = 0.0;
double svl_song_list_scroll_velocity = 0.0;
int svl_song_list_touch_id = -1;
double svl_song_list_touch_pos = 0.0;
int svl_song_list_touch_frames = 0;
bool svl_song_list_scrolled = false;
bool svl_song_list_selected = false;
int svl_song_list_tap_frames = 0;
bool svl_song_list_mouse_init = true;
int svl_song_list_mouse_y = 0;
int svl_song_list_mouse_z = 0;
bool svl_song_list_mouse_button = false;
bool svl_song_list_clicked = false;
int svl_song_list_sort_type = SVL_SONG_LIST_SORT_ARTIST;
int svl_song_list_collection = -1;
char svl_song_list_sort_filter[SVL_SONG_LIST_FILTER_SIZE] = "";
bool svl_song_list_sort_query = false;
KWF_GUI *svl_song_list_menu = nullptr;
int svl_tracks = 0;
int svl_track[SVL_SONG_MAX_TRACKS];
int svl_diffs = 0;
int svl_diff[SVL_SONG_DIFFICULTIES];
char svl_song_list_message[SVL_SONG_LIST_MESSAGE_SIZE] = "";
char svl_song_list_message_detail[SVL_SONG_LIST_MESSAGE_SIZE] = "";
int svl_song_list_message_ticks = 0;

namespace {

// --- Helpers shared by the three screens ---

SVL_INSTANCE *instance_of(void *data) { return static_cast<SVL_INSTANCE *>(data); }

bool binding_pressed(const SVL_INSTANCE *instance, int binding) {
  return svl_is_binding_pressed(&instance->controller_state, binding);
}

// Escape, Back or the red fret, used up.
bool take_back(const SVL_INSTANCE *instance) { return svl_take_back(&instance->controller_state, SVL_GUITAR_RED_FRET); }

int line_height(const SVL_INSTANCE *instance) {
  if (!instance->large_font) return svl_song_list_space;
  return std::max(1, al_get_font_line_height(instance->large_font));
}

// Entries shown by the last sort; none without a list.
int listed_entries(const SVL_INSTANCE *instance) {
  return instance->song_list ? std::max(0, instance->song_list->visible_entries) : 0;
}

// The selected song, or null when the selection is not on a listed line.
const SVL_SONG_LIST_ENTRY *selected_entry(const SVL_INSTANCE *instance) {
  if (instance->selected_song < 0 || instance->selected_song >= listed_entries(instance)) return nullptr;
  return instance->song_list->entry[instance->selected_song];
}

void set_selection(SVL_INSTANCE *instance, int selected) {
  instance->selected_song = std::clamp(selected, 0, std::max(0, listed_entries(instance) - 1));
}

void show_message(const char *message, const char *detail) {
  std::snprintf(svl_song_list_message, sizeof svl_song_list_message, "%s", message);
  std::snprintf(svl_song_list_message_detail, sizeof svl_song_list_message_detail, "%s", detail);
  svl_song_list_message_ticks = SVL_SONG_LIST_MESSAGE_TICKS;
}

ALLEGRO_COLOR background_color(const SVL_GAME *game) {
  if (game->no_fail && game->autoplay) return BACKGROUND_BOTH;
  if (game->autoplay) return BACKGROUND_AUTOPLAY;
  return game->no_fail ? BACKGROUND_NO_FAIL : BACKGROUND_PLAIN;
}

// The background and the title's logo, darkened, in the middle of the screen.
void draw_backdrop(const SVL_INSTANCE *instance) {
  al_clear_to_color(background_color(&instance->game));
  ALLEGRO_BITMAP *logo = instance->title.logo;
  if (!logo) return;
  int x = SVL_VIRTUAL_WIDTH / 2 - al_get_bitmap_width(logo) / 2;
  int y = SVL_VIRTUAL_HEIGHT / 2 - al_get_bitmap_height(logo) / 2;
  al_draw_tinted_bitmap(logo, LOGO_TINT, static_cast<float>(x), static_cast<float>(y), 0);
}

// The visible area of the screen: the default view's, or the virtual screen without one.
float visible_right() {
  return kwf_default_view ? kwf_default_view->right : static_cast<float>(SVL_VIRTUAL_WIDTH);
}
float visible_bottom() {
  return kwf_default_view ? kwf_default_view->bottom : static_cast<float>(SVL_VIRTUAL_HEIGHT);
}

// --- The song list ---

void begin_filter(SVL_INSTANCE *instance) {
  if (svl_begin_text_entry(instance, "", svl_song_list_sort_filter, SVL_SONG_LIST_FILTER_SIZE,
                           SVL_SONG_LIST_FILTER_CHARACTERS, svl_song_select_entry_callback))
    svl_song_list_sort_query = true;
}

void end_filter() {
  if (svl_song_list_sort_query) svl_end_text_entry();
  svl_song_list_sort_query = false;
}

// Puts the selected line in the middle of the screen.
void centre_selection(const SVL_INSTANCE *instance) {
  svl_song_list_scroll_pos =
      static_cast<double>(instance->selected_song + 1 - svl_song_list_visible / 2) * svl_song_list_space;
}

void select_first_line(SVL_INSTANCE *instance) {
  instance->selected_song = 0;
  centre_selection(instance);
}

void select_under_pointer(SVL_INSTANCE *instance, int y) {
  int h = svl_song_list_space;
  int row = (y - h) / h;
  set_selection(instance, static_cast<int>(row + svl_song_list_scroll_pos / h));
}

void read_mouse(SVL_INSTANCE *instance) {
  int y = static_cast<int>(kwf_mouse_y);
  int z = kwf_mouse_z;
  bool button = kwf_mouse_button[0];
  if (svl_song_list_mouse_init) {
    svl_song_list_mouse_init = false;
  } else {
    if (z != svl_song_list_mouse_z) {
      svl_song_list_scroll_pos += static_cast<double>(svl_song_list_mouse_z - z) * svl_song_list_space;
      select_under_pointer(instance, y);
    } else if (y != svl_song_list_mouse_y) {
      select_under_pointer(instance, y);
    }
    svl_song_list_clicked = button && !svl_song_list_mouse_button;
  }
  svl_song_list_mouse_y = y;
  svl_song_list_mouse_z = z;
  svl_song_list_mouse_button = button;
}

// Follows one finger (slots 1 and up; slot 0 is the mouse). Returns whether it is held;
// sets svl_song_list_selected when it points at a song (long press or tap) and reports
// a tap through `tapped`.
bool read_touch(bool *tapped) {
  *tapped = false;
  if (svl_song_list_touch_id < 0) {
    for (int slot = 1; slot < KWF_MAX_TOUCHES; slot++) {
      if (!kwf_touch[slot].active) continue;
      svl_song_list_touch_id = slot;
      svl_song_list_scrolled = false;
      svl_song_list_touch_frames = 0;
      svl_song_list_touch_pos = kwf_touch[slot].y;
      // A finger put down on a coasting list stops it, so it can pick the line it holds.
      svl_song_list_scroll_velocity = 0.0;
      break;
    }
    if (svl_song_list_touch_id < 0) return false;
  }
  const KWF_TOUCH &touch = kwf_touch[svl_song_list_touch_id];
  if (!touch.active) {
    svl_song_list_touch_id = -1;
    if (!svl_song_list_scrolled) {
      svl_song_list_selected = true;
      svl_song_list_tap_frames = 0;
      *tapped = true;
    }
    return false;
  }
  svl_song_list_touch_frames++;
  if (svl_song_list_scrolled || std::abs(svl_song_list_touch_pos - touch.y) > DRAG_THRESHOLD) {
    svl_song_list_scroll_velocity = svl_song_list_touch_pos - touch.y;
    svl_song_list_scrolled = true;
    svl_song_list_touch_pos = touch.y;
  } else if (svl_song_list_touch_frames > LONG_PRESS_TICKS) {
    svl_song_list_selected = true;
  }
  return true;
}

// The list follows the finger while it is held and coasts to a stop after.
void move_list(SVL_INSTANCE *instance, bool held) {
  double &velocity = svl_song_list_scroll_velocity;
  svl_song_list_scroll_pos += velocity;
  if (!held) {
    if (velocity < 0.0)
      velocity = std::min(0.0, velocity + COAST_SLOWDOWN);
    else if (velocity > 0.0)
      velocity = std::max(0.0, velocity - COAST_SLOWDOWN);
  }
  if (svl_song_list_selected)
    set_selection(instance, static_cast<int>(svl_song_list_scroll_pos + svl_song_list_touch_pos -
                                             svl_song_list_space) / svl_song_list_space);
}

// Why a chart did not load, as far as the files show.
const char *load_failure_reason(const ALLEGRO_PATH *ini_path) {
  if (!al_filename_exists(al_path_cstr(ini_path, ALLEGRO_NATIVE_PATH_SEP)))
    return "Its folder or its song.ini is gone.";
  ALLEGRO_PATH *notes = al_clone_path(ini_path);
  if (!notes) return "Its files cannot be read.";
  bool midi = svl_song_set_chart_filename(notes, al_filename_exists) == SVL_SONG_FORMAT_MIDI;
  bool chart_exists = midi || al_filename_exists(al_path_cstr(notes, ALLEGRO_NATIVE_PATH_SEP));
  al_destroy_path(notes);
  if (!chart_exists) return "It has no notes.mid.";
  return midi ? "Its notes.mid or song.ini cannot be read." : "Its notes.chart or song.ini cannot be read.";
}

bool offered(const SVL_SONG *song, int track, int difficulty) {
  return song->track[track][difficulty].note_count > MIN_NOTES;
}

void collect_tracks(const SVL_SONG *song) {
  svl_tracks = 0;
  for (int track = 0; track < SVL_SONG_MAX_TRACKS; track++) {
    for (int difficulty = 0; difficulty < SVL_SONG_DIFFICULTIES; difficulty++) {
      if (!offered(song, track, difficulty)) continue;
      svl_track[svl_tracks++] = track;
      break;
    }
  }
}

void collect_difficulties(const SVL_SONG *song, int track) {
  svl_diffs = 0;
  for (int difficulty = 0; difficulty < SVL_SONG_DIFFICULTIES; difficulty++)
    if (offered(song, track, difficulty)) svl_diff[svl_diffs++] = difficulty;
}

// Loads the selected song's chart and opens its track menu; a chart that cannot be
// loaded is not used and the player is told so.
void start_song(SVL_INSTANCE *instance, const SVL_SONG_LIST_ENTRY *entry) {
  SVL_GAME *game = &instance->game;
  svl_destroy_song(game->song);
  game->song = svl_load_song(entry->path);
  if (!game->song) {
    show_message("Cannot load this song", load_failure_reason(entry->path));
    return;
  }
  collect_tracks(game->song);
  if (!svl_create_track_list_menu(instance)) {
    svl_destroy_song(game->song);
    game->song = nullptr;
    return;
  }
  game->player[0].track = 0;
  svl_request_state(instance, SVL_STATE_TRACK_SELECT);
  // The click or tap that chose the song must not also choose the line under it in
  // the menu: the held button counts as used, the tap's release is forgotten.
  kwf_gui_left_clicked = true;
  kwf_clear_touch_data();
}

void back_to_title(SVL_INSTANCE *instance) {
  end_filter();
  svl_create_profiles_menu(instance);
  svl_request_state(instance, SVL_STATE_TITLE);
}

void apply_sort(const SVL_INSTANCE *instance) {
  SVL_SONG_LIST *list = instance->song_list;
  if (!list) return;
  if (svl_song_list_sort_type == SVL_SONG_LIST_SORT_COLLECTION)
    svl_song_list_sort_collection(list, svl_song_list_collection);
  else
    svl_song_list_sort(list, svl_song_list_sort_type, svl_song_list_sort_filter);
}

// Left and Right in collection mode: -1 (the songs outside every collection) lies
// between the last collection and the first.
void change_collection(SVL_INSTANCE *instance, int step) {
  end_filter();
  int collections = instance->song_list ? instance->song_list->collections : 0;
  int collection = svl_song_list_collection + step;
  if (collection < -1) collection = collections - 1;
  if (collection >= collections) collection = -1;
  svl_song_list_collection = collection;
  apply_sort(instance);
  select_first_line(instance);
}

// Up, Down, Page Up and Page Down; false when none of them was pressed.
bool move_selection(SVL_INSTANCE *instance) {
  int listed = listed_entries(instance);
  int selected = instance->selected_song;
  if (kwf_key[ALLEGRO_KEY_UP] || binding_pressed(instance, SVL_GUITAR_STRUM_UP)) {
    selected -= 1;
    kwf_key[ALLEGRO_KEY_UP] = false;
  } else if (kwf_key[ALLEGRO_KEY_DOWN] || binding_pressed(instance, SVL_GUITAR_STRUM_DOWN)) {
    selected += 1;
    kwf_key[ALLEGRO_KEY_DOWN] = false;
  } else if (kwf_key[ALLEGRO_KEY_PGUP]) {
    selected -= svl_song_list_visible;
    kwf_key[ALLEGRO_KEY_PGUP] = false;
  } else if (kwf_key[ALLEGRO_KEY_PGDN]) {
    selected += svl_song_list_visible;
    kwf_key[ALLEGRO_KEY_PGDN] = false;
  } else {
    return false;
  }
  // Past the first line goes to the last one and past the last to the first.
  if (selected < 0) selected = listed - 1;
  if (selected >= listed) selected = 0;
  set_selection(instance, selected);
  centre_selection(instance);
  return true;
}

void keep_scroll_in_bounds(const SVL_INSTANCE *instance) {
  int listed = listed_entries(instance);
  if (listed < svl_song_list_visible) {
    svl_song_list_scroll_pos = 0.0;
    return;
  }
  double last = static_cast<double>(listed - svl_song_list_visible) * svl_song_list_space;
  svl_song_list_scroll_pos = std::clamp(svl_song_list_scroll_pos, 0.0, last);
}

// The profile's best score for the entry at the list's track and difficulty.
bool stored_best_score(const SVL_INSTANCE *instance, const SVL_SONG_LIST_ENTRY *entry, int *score) {
  SVL_PROFILE_SONG_SCORES stored{};
  svl_profile_load_song_scores(instance->game.player[0].profile, entry->id, instance->list_score_track,
                               instance->list_score_difficulty, &stored);
  *score = stored.high_score;
  return stored.has_high_score;
}

void draw_header(const SVL_INSTANCE *instance, ALLEGRO_FONT *font, float right) {
  char text[LINE_SIZE];
  std::snprintf(text, sizeof text, "Sort By %s", sort_type_name[svl_song_list_sort_type]);
  svl_draw_shadowed_text(font, kwf_color_white, 0.0f, 0.0f, ALLEGRO_ALIGN_LEFT, text, SHADOW_OFFSET);
  const char *corner = nullptr;
  const SVL_SONG_LIST *list = instance->song_list;
  if (svl_song_list_sort_type != SVL_SONG_LIST_SORT_COLLECTION)
    corner = svl_song_list_sort_filter;
  else if (list && svl_song_list_collection >= 0 && svl_song_list_collection < list->collections)
    corner = list->collection[svl_song_list_collection]->name;
  if (corner)
    svl_draw_shadowed_text(font, kwf_color_white, right, 0.0f, ALLEGRO_ALIGN_RIGHT, corner, SHADOW_OFFSET);
}

void draw_lines(const SVL_INSTANCE *instance, ALLEGRO_FONT *font) {
  int h = svl_song_list_space;
  int listed = listed_entries(instance);
  int first = static_cast<int>(svl_song_list_scroll_pos) / h;
  for (int i = std::max(first, 0); i < first + svl_song_list_visible && i < listed; i++) {
    const SVL_SONG_LIST_ENTRY *entry = instance->song_list->entry[i];
    float y = static_cast<float>((i + 1) * h - svl_song_list_scroll_pos);
    char text[LINE_SIZE];
    std::snprintf(text, sizeof text, "%s - %s", entry->artist, entry->title);
    // Both kinds of line cast their shadow at the same place; an unselected one sits lower.
    if (i == instance->selected_song)
      svl_draw_shadowed_text(font, kwf_color_white, 0.0f, y, ALLEGRO_ALIGN_LEFT, text, SHADOW_OFFSET);
    else
      svl_draw_shadowed_text(font, UNSELECTED_LINE, UNSELECTED_DROP, y + UNSELECTED_DROP, ALLEGRO_ALIGN_LEFT, text,
                             SHADOW_OFFSET - UNSELECTED_DROP);
  }
}

// An empty library says so and where the player chooses another folder.
void draw_no_songs(const SVL_INSTANCE *instance, ALLEGRO_FONT *font) {
  const SVL_SONG_LIST *list = instance->song_list;
  if (list && list->entries > 0) return;
  float h = static_cast<float>(svl_song_list_space);
  svl_draw_shadowed_text(font, kwf_color_white, 0.0f, h, ALLEGRO_ALIGN_LEFT, NO_SONGS, SHADOW_OFFSET);
  ALLEGRO_FONT *small = instance->font ? instance->font : font;
  svl_draw_shadowed_text(small, kwf_color_white, 0.0f, 2.0f * h, ALLEGRO_ALIGN_LEFT, NO_SONGS_HINT, SHADOW_OFFSET);
}

void draw_best_score(const SVL_INSTANCE *instance, ALLEGRO_FONT *font) {
  const SVL_SONG_LIST_ENTRY *entry = selected_entry(instance);
  int score = 0;
  if (!entry || !stored_best_score(instance, entry, &score)) return;
  char text[KEY_SIZE];
  std::snprintf(text, sizeof text, "High Score: %d", score);
  float y = static_cast<float>(SVL_VIRTUAL_HEIGHT - svl_song_list_space);
  svl_draw_shadowed_text(font, kwf_color_white, 0.0f, y, ALLEGRO_ALIGN_LEFT, text, SHADOW_OFFSET);
}

// A message over the middle of the list on a dark band: its line, then why.
void draw_message(const SVL_INSTANCE *instance, ALLEGRO_FONT *font) {
  if (svl_song_list_message_ticks <= 0) return;
  ALLEGRO_FONT *small = instance->font ? instance->font : font;
  float centre_x = SVL_VIRTUAL_WIDTH / 2.0f;
  float centre_y = SVL_VIRTUAL_HEIGHT / 2.0f;
  float h = static_cast<float>(svl_song_list_space);
  al_draw_filled_rectangle(0.0f, centre_y - h, static_cast<float>(SVL_VIRTUAL_WIDTH), centre_y + h, MESSAGE_BAND);
  al_draw_text(font, kwf_color_white, centre_x, centre_y - h, ALLEGRO_ALIGN_CENTRE, svl_song_list_message);
  al_draw_text(small, kwf_color_white, centre_x, centre_y, ALLEGRO_ALIGN_CENTRE, svl_song_list_message_detail);
}

// --- The track and difficulty menus ---

// The track's name, or "No Name".
const char *track_name(const SVL_SONG *song, int track) {
  if (!song || track < 0 || track >= SVL_SONG_MAX_TRACKS) return "No Name";
  const char *name = song->track_name[track];
  return name && name[0] ? name : "No Name";
}

bool add_line(KWF_GUI *menu, SVL_INSTANCE *instance, KWF_GUI_PROC proc, const char *text, int row, int flags) {
  return kwf_add_gui_text_element(menu, proc, text, &instance->large_font, MENU_X, row * line_height(instance),
                                  kwf_color_white, flags) != 0;
}

bool add_song_caption(KWF_GUI *menu, SVL_INSTANCE *instance, const SVL_SONG_LIST_ENTRY *entry) {
  char text[LINE_SIZE];
  std::snprintf(text, sizeof text, "%s - %s", entry->artist, entry->title);
  return add_line(menu, instance, nullptr, text, 0, KWF_GUI_STATIC | KWF_GUI_SHADOW | KWF_GUI_OWN_COPY);
}

// Makes `menu` the screen's menu with its first choice selected; a menu missing a line
// (out of memory) is not used.
bool install_menu(KWF_GUI *menu, bool complete) {
  if (!complete) {
    kwf_destroy_gui(menu);
    return false;
  }
  menu->selected = -1;
  kwf_select_next_gui_element(menu);
  svl_song_list_menu = menu;
  return true;
}

void destroy_menu() {
  kwf_destroy_gui(svl_song_list_menu);
  svl_song_list_menu = nullptr;
}

// The input of the track and difficulty screens. True when the player backs out, which
// each screen answers in its own way; false also when a choice asked for another screen.
bool menu_screen_input(SVL_INSTANCE *instance) {
  svl_song_list_process_menu(instance, svl_song_list_menu);
  if (svl_is_state_change_pending(instance)) return false;
  if (take_back(instance)) return true;
  SVL_GAME *game = &instance->game;
  if (binding_pressed(instance, SVL_GUITAR_ORANGE_FRET)) game->no_fail = !game->no_fail;
  if (binding_pressed(instance, SVL_GUITAR_BLUE_FRET) || kwf_key[ALLEGRO_KEY_A]) {
    game->autoplay = !game->autoplay;
    kwf_key[ALLEGRO_KEY_A] = false;
  }
  return false;
}

}  // namespace

void svl_state_song_list_exit() { destroy_menu(); }

void svl_state_song_list_initialize(SVL_INSTANCE *, int from) {
  svl_song_list_mouse_init = true;
  svl_song_list_tap_frames = 0;
  // The Enter or Escape that led here was typed too: it must not open the filter.
  kwf_clear_keys();
  // The difficulty menu leads back here only when the game chosen there did not start.
  if (from == SVL_STATE_DIFFICULTY_SELECT)
    show_message("Cannot start this song", "The game could not load its pictures or sound.");
}

void svl_state_song_list_song_select_logic(SVL_INSTANCE *instance) {
  if (kwf_key_pressed() && !svl_song_list_sort_query) begin_filter(instance);

  svl_song_list_space = line_height(instance);
  svl_song_list_visible = (SVL_VIRTUAL_HEIGHT - 2 * svl_song_list_space) / svl_song_list_space;
  svl_song_list_selected = false;
  svl_song_list_clicked = false;
  // The library may have been rebuilt (another folder chosen) since the last visit.
  set_selection(instance, instance->selected_song);
  if (svl_song_list_message_ticks > 0) svl_song_list_message_ticks--;

  read_mouse(instance);
  bool tapped = false;
  bool held = read_touch(&tapped);
  move_list(instance, held);
  if (tapped || svl_song_list_tap_frames != 0) svl_song_list_tap_frames++;
  svl_read_controller(&instance->controller_state);

  if (kwf_key[ALLEGRO_KEY_ENTER] || binding_pressed(instance, SVL_GUITAR_GREEN_FRET) ||
      svl_song_list_tap_frames > TAP_START_TICKS || svl_song_list_clicked) {
    const SVL_SONG_LIST_ENTRY *entry = selected_entry(instance);
    if (entry) start_song(instance, entry);
    svl_song_list_tap_frames = 0;
    end_filter();
    kwf_key[ALLEGRO_KEY_ENTER] = false;
  } else if (take_back(instance)) {
    back_to_title(instance);
  } else {
    bool collection_mode = svl_song_list_sort_type == SVL_SONG_LIST_SORT_COLLECTION;
    if (collection_mode && kwf_key[ALLEGRO_KEY_LEFT]) {
      change_collection(instance, -1);
      kwf_key[ALLEGRO_KEY_LEFT] = false;
    } else if (collection_mode && kwf_key[ALLEGRO_KEY_RIGHT]) {
      change_collection(instance, 1);
      kwf_key[ALLEGRO_KEY_RIGHT] = false;
    } else if (!move_selection(instance) && binding_pressed(instance, SVL_GUITAR_ORANGE_FRET)) {
      instance->game.no_fail = !instance->game.no_fail;
    }
    if (svl_song_list_sort_query) svl_process_text_entry();
  }
  keep_scroll_in_bounds(instance);
}

void svl_state_song_list_song_select_render(SVL_INSTANCE *instance) {
  draw_backdrop(instance);
  ALLEGRO_FONT *font = instance->large_font;
  if (!font) return;
  int h = svl_song_list_space;
  float right = visible_right();
  al_hold_bitmap_drawing(true);
  draw_header(instance, font, right);
  al_hold_bitmap_drawing(false);

  // Lines scrolled into the header or the score line are cut off at their edges.
  kwf_set_clipping_rectangle(0, h, static_cast<int>(right), static_cast<int>(visible_bottom() - 2 * h));
  al_hold_bitmap_drawing(true);
  draw_lines(instance, font);
  al_hold_bitmap_drawing(false);
  kwf_set_clipping_rectangle(0, 0, 0, 0);

  al_hold_bitmap_drawing(true);
  draw_no_songs(instance, font);
  draw_best_score(instance, font);
  al_hold_bitmap_drawing(false);
  draw_message(instance, font);
}

void svl_song_select_entry_callback(void *data, int key) {
  SVL_INSTANCE *instance = instance_of(data);
  if (key == KEY_TAB) svl_song_list_sort_type = (svl_song_list_sort_type + 1) % SORT_TYPES;
  apply_sort(instance);
  select_first_line(instance);
}

bool svl_create_track_list_menu(SVL_INSTANCE *instance) {
  destroy_menu();
  const SVL_SONG_LIST_ENTRY *entry = selected_entry(instance);
  if (!entry) return false;
  KWF_GUI *menu = kwf_create_gui(0, 0);
  if (!menu) return false;
  bool complete = add_song_caption(menu, instance, entry);
  if (svl_tracks == 0)
    complete = complete && add_line(menu, instance, nullptr, NO_PLAYABLE_PART, 2, KWF_GUI_STATIC | KWF_GUI_SHADOW);
  for (int j = 0; j < svl_tracks; j++)
    complete = complete && add_line(menu, instance, svl_song_list_proc_select_track,
                                    track_name(instance->game.song, svl_track[j]), 2 + j,
                                    KWF_GUI_SHADOW | KWF_GUI_OWN_COPY);
  return install_menu(menu, complete);
}

bool svl_create_difficulty_menu(SVL_INSTANCE *instance) {
  destroy_menu();
  const SVL_SONG_LIST_ENTRY *entry = selected_entry(instance);
  int chosen = instance->game.player[0].track;
  if (!entry || !instance->game.song || chosen < 0 || chosen >= svl_tracks) return false;
  collect_difficulties(instance->game.song, svl_track[chosen]);
  KWF_GUI *menu = kwf_create_gui(0, 0);
  if (!menu) return false;
  bool complete = add_song_caption(menu, instance, entry) &&
                  add_line(menu, instance, nullptr, track_name(instance->game.song, svl_track[chosen]), 1,
                           KWF_GUI_STATIC | KWF_GUI_SHADOW | KWF_GUI_OWN_COPY);
  for (int j = 0; j < svl_diffs; j++)
    complete = complete && add_line(menu, instance, svl_song_list_proc_select_difficulty,
                                    difficulty_name[svl_diff[j]], 3 + j, KWF_GUI_SHADOW | KWF_GUI_OWN_COPY);
  return install_menu(menu, complete);
}

int svl_song_list_proc_select_track(void *data, int index, KWF_GUI *) {
  SVL_INSTANCE *instance = instance_of(data);
  int choice = index - 1;
  if (choice < 0 || choice >= svl_tracks || !instance->game.song) return 1;
  SVL_PLAYER *player = &instance->game.player[0];
  player->track = choice;
  player->difficulty = 0;
  // Entering the difficulty screen builds its menu in place of this one.
  svl_request_state(instance, SVL_STATE_DIFFICULTY_SELECT);
  return 1;
}

int svl_song_list_proc_select_difficulty(void *data, int index, KWF_GUI *) {
  SVL_INSTANCE *instance = instance_of(data);
  const SVL_GAME *game = &instance->game;
  const SVL_PLAYER *player = &game->player[0];
  const SVL_SONG_LIST_ENTRY *entry = selected_entry(instance);
  int choice = index - 2;
  if (!entry || choice < 0 || choice >= svl_diffs || player->track < 0 || player->track >= svl_tracks) return 1;
  // A game that cannot start leads back to the list, where the player can pick again.
  SVL_GAME_REQUEST request{entry,
                           nullptr,
                           svl_track[player->track],
                           svl_diff[choice],
                           player->profile,
                           game->no_fail != 0,
                           game->autoplay != 0,
                           SVL_STATE_GAME,
                           SVL_STATE_SONG_SELECT};
  svl_request_game(instance, &request);
  return 1;
}

void svl_song_list_process_menu(SVL_INSTANCE *instance, KWF_GUI *menu) {
  kwf_process_gui(menu, instance);
  if (svl_is_state_change_pending(instance)) return;
  SVL_CONTROLLER_HOLDER *controller_state = &instance->controller_state;
  if (controller_state->input_mode != SVL_INPUT_MODE_TOUCH) svl_read_controller(controller_state);
  svl_navigate_menu(menu, controller_state, instance);
}

void svl_state_song_list_track_select_logic(SVL_INSTANCE *instance) {
  if (menu_screen_input(instance)) {
    destroy_menu();
    svl_destroy_song(instance->game.song);
    instance->game.song = nullptr;
    svl_request_state(instance, SVL_STATE_SONG_SELECT);
  }
  svl_update_gui_colors(svl_song_list_menu, WHITE, WHITE, UNSELECTED_MENU_LINE);
}

void svl_state_song_list_difficulty_select_logic(SVL_INSTANCE *instance) {
  if (menu_screen_input(instance)) {
    // The chart stays loaded: the player picks another track of the same song.
    svl_create_track_list_menu(instance);
    svl_request_state(instance, SVL_STATE_TRACK_SELECT);
  }
  svl_update_gui_colors(svl_song_list_menu, WHITE, WHITE, UNSELECTED_MENU_LINE);
}

void svl_state_song_list_track_select_render(SVL_INSTANCE *instance) {
  draw_backdrop(instance);
  al_hold_bitmap_drawing(true);
  kwf_render_gui(svl_song_list_menu);
  if (instance->game.autoplay) {
    ALLEGRO_FONT *font = instance->font ? instance->font : instance->large_font;
    if (font) {
      float y = visible_bottom() - al_get_font_line_height(font) - CAPTION_MARGIN;
      svl_draw_shadowed_text(font, kwf_color_white, MENU_X, y, ALLEGRO_ALIGN_LEFT, AUTOPLAY_CAPTION);
    }
  }
  al_hold_bitmap_drawing(false);
}

void svl_state_song_list_difficulty_select_render(SVL_INSTANCE *instance) {
  svl_state_song_list_track_select_render(instance);
}
