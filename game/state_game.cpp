// The game screen: starting a game (textures, atlas, audio, player, clock), the
// judgement (the guitar's snapshot fed to the rules, the instrument's gain from their
// report) and the tick of play shared with the headless judge, the pause menu with its
// five-second rewind, the frame (studio, board, progress bar, heads-up text) and the
// release of it all.
#include "game/state_game.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include <allegro5/allegro_font.h>
#include <allegro5/allegro_primitives.h>

#include "game/autoplay.h"
#include "game/board.h"
#include "game/controller.h"
#include "game/gui.h"
#include "game/instance.h"
#include "game/profile.h"
#include "kwf/debug.h"
#include "kwf/gui.h"
#include "kwf/kwf.h"
#include "kwf/resource.h"
#include "kwf/sound.h"
#include "kwf/view.h"

namespace {

constexpr int TEXTURE_COUNT = 21;
constexpr int ATLAS_SIZE = 1024;
constexpr int PRIMITIVE_VERTICES = 1024;
constexpr double DEFAULT_BPM = 120.0;
constexpr double BOARD_UNITS_PER_BEAT_AT_120 = 16.0;
// The clock's drift from the music is smoothed over about this many ticks: the mixer's
// count moves in steps of a mixer pass (more than a tick), which must not read as drift.
constexpr double DRIFT_SMOOTHING_TICKS = 12.0;
// Drift, in ticks, that the clock corrects.
constexpr double MAX_DRIFT_TICKS = 1.0;
constexpr float HIT_CLICK_PAN = -1.0f;  // all left: the right channel keeps the music alone
// Quiet enough that the clicks of several hits in one mixer pass add up without clipping.
constexpr float HIT_CLICK_GAIN = 0.25f;

// In the order of the record's fields.
constexpr std::array<const char *, TEXTURE_COUNT> texture_file = {
    "data/note_green_strum.png", "data/note_red_strum.png",    "data/note_yellow_strum.png",
    "data/note_blue_strum.png",  "data/note_orange_strum.png", "data/note_green.png",
    "data/note_red.png",         "data/note_yellow.png",       "data/note_blue.png",
    "data/note_orange.png",      "data/fret_button_green.png", "data/fret_button_red.png",
    "data/fret_button_yellow.png", "data/fret_button_blue.png", "data/fret_button_orange.png",
    "data/studio.png",           "data/fret_board.png",        "data/fret_buttons.png",
    "data/beat_line.png",        "data/fret_button.png",       "data/strum_bar.png",
};

// The record's texture slots, in the order of texture_file.
std::array<ALLEGRO_BITMAP **, TEXTURE_COUNT> texture_slots(SVL_GAME *game) {
  std::array<ALLEGRO_BITMAP **, TEXTURE_COUNT> slot{};
  int n = 0;
  for (ALLEGRO_BITMAP *&bitmap : game->note_strum_bitmap) slot[n++] = &bitmap;
  for (ALLEGRO_BITMAP *&bitmap : game->note_bitmap) slot[n++] = &bitmap;
  for (ALLEGRO_BITMAP *&bitmap : game->fret_button_bitmap) slot[n++] = &bitmap;
  for (ALLEGRO_BITMAP **single : {&game->studio_bitmap, &game->fret_board_bitmap, &game->fret_buttons_bitmap,
                                  &game->beat_line_bitmap, &game->fret_button_single_bitmap,
                                  &game->strum_bar_bitmap})
    slot[n++] = single;
  return slot;
}

// The small pictures share one atlas page: the notes and buttons, the single button and
// the strum bar. The studio and the two board pictures are drawn on their own.
bool goes_into_atlas(const SVL_GAME *game, ALLEGRO_BITMAP *const *slot) {
  return slot != &game->studio_bitmap && slot != &game->fret_board_bitmap && slot != &game->fret_buttons_bitmap &&
         slot != &game->beat_line_bitmap;
}

bool load_textures(SVL_GAME *game) {
  std::array<ALLEGRO_BITMAP **, TEXTURE_COUNT> slot = texture_slots(game);
  for (int i = 0; i < TEXTURE_COUNT; i++) {
    if (!kwf_load_resource(reinterpret_cast<void **>(slot[i]), KWF_RESOURCE_TYPE_BITMAP, texture_file[i], 0, 0,
                           0))
      return false;
  }
  game->atlas = kwf_create_atlas(ATLAS_SIZE, ATLAS_SIZE);
  if (!game->atlas) return false;
  for (ALLEGRO_BITMAP **texture : slot)
    if (goes_into_atlas(game, texture)) kwf_add_bitmap_to_atlas(game->atlas, texture, KWF_ATLAS_SPRITE);
  return true;
}

bool create_pause_menu(SVL_GAME *game, SVL_INSTANCE *instance) {
  game->pause_menu = kwf_create_gui(0, 0);
  if (!game->pause_menu) return false;
  int h = instance->large_font ? al_get_font_line_height(instance->large_font) : 0;
  kwf_add_gui_text_element(game->pause_menu, nullptr, "Paused", &instance->large_font, 8, 0, kwf_color_white,
                           KWF_GUI_STATIC | KWF_GUI_SHADOW);
  kwf_add_gui_text_element(game->pause_menu, menu_proc_paused_resume, "Resume", &instance->large_font, 8, 2 * h,
                           kwf_color_white, KWF_GUI_OWN_COPY | KWF_GUI_SHADOW);
  kwf_add_gui_text_element(game->pause_menu, menu_proc_paused_quit, "Quit", &instance->large_font, 8, 3 * h,
                           kwf_color_white, KWF_GUI_OWN_COPY | KWF_GUI_SHADOW);
  if (kwf_default_view)
    kwf_center_gui(game->pause_menu, kwf_default_view->top, kwf_default_view->bottom);
  return true;
}

// Seconds from the song's start to a moment after its last note ends.
double chart_seconds(const SVL_GAME *game) {
  int last_tick = 0;
  for (const auto &track : game->song->track)
    for (const SVL_SONG_TRACK &list : track)
      for (int i = 0; i < list.note_count; i++)
        last_tick = std::max(last_tick, list.notes[i]->start + list.notes[i]->length);
  double seconds = static_cast<double>(last_tick) / SVL_TICKS_PER_SECOND - game->song->delay;
  return std::max(seconds, 0.0) + SVL_GAME_SILENT_TAIL_SECONDS;
}

// Everything svl_game_initialize makes, but not the chart.
void release_game_media(SVL_GAME *game) {
  kwf_debug_message("\tDestroying primitives cache...\n");
  kwf_destroy_primitives_cache(game->primitives_cache);
  game->primitives_cache = nullptr;
  kwf_debug_message("\tDestroying song audio...\n");
  svl_destroy_song_audio(game->song_audio);
  game->song_audio = nullptr;
  kwf_debug_message("\tDestroying textures...\n");
  for (ALLEGRO_BITMAP **slot : texture_slots(game))
    if (*slot) kwf_destroy_resource(*slot);
  kwf_debug_message("\tDestroying atlas...\n");
  kwf_destroy_atlas(game->atlas);
  game->atlas = nullptr;
  kwf_destroy_gui(game->pause_menu);
  game->pause_menu = nullptr;
  if (game->hit_click) al_destroy_sample(game->hit_click);
  game->hit_click = nullptr;
}

bool audio_device_up() { return (kwf_flags & KWF_WANT_AUDIO) != 0; }

// Silences (gain 0) or restores (gain 1) the played instrument. A song with a single
// mixed stream is never silenced, or the whole song would drop out.
void apply_instrument_change(SVL_SONG_AUDIO *audio, const SVL_SONG_TRACK *track, int change) {
  if (change == SVL_INSTRUMENT_UNCHANGED || !audio || audio->stream_count <= 1 || track->stream < 0 ||
      track->stream >= SVL_SONG_AUDIO_MAX_STREAMS || !audio->stream[track->stream])
    return;
  svl_set_song_audio_stream_gain(audio, track->stream, change == SVL_INSTRUMENT_RESTORED ? 1.0f : 0.0f);
}

void apply_speed_keys(SVL_GAME *game) {
  if (kwf_key[ALLEGRO_KEY_UP]) {
    game->speed += 1.0;
    kwf_key[ALLEGRO_KEY_UP] = false;
  }
  if (kwf_key[ALLEGRO_KEY_DOWN]) {
    // At or below zero the board would freeze or run backwards.
    game->speed = std::max(game->speed - 1.0, SVL_GAME_MIN_SPEED);
    kwf_key[ALLEGRO_KEY_DOWN] = false;
  }
}

bool song_is_over(const SVL_GAME *game) {
  double end = (game->song->delay + game->song_audio->length) * SVL_TICKS_PER_SECOND;
  return game->player[0].life < 1 || game->position >= end;
}

int judged_tick(const SVL_GAME *game) { return game->position - game->av_delay; }

// Stops the music and goes back to the rewind point, five seconds before, where the
// resumed game picks up again.
void pause_game(SVL_GAME *game) {
  svl_set_pointer_visible(true);
  svl_set_song_audio_playing(game->song_audio, false);
  game->position = game->rewind_position;
  svl_set_song_audio_position(game->song_audio,
                              game->position > 0 ? static_cast<double>(game->position) / SVL_TICKS_PER_SECOND : 0.0);
  svl_player_reset_beat_markers(&game->player[0], game->song, judged_tick(game), game->speed);
  game->pause_menu->selected = -1;
  kwf_select_next_gui_element(game->pause_menu);
  game->paused = 1;
}

// Where the song is, 0 to 1: by the music, or by the clock for a song without audio.
float progress(const SVL_GAME *game) {
  double fraction = 0.0;
  double length = svl_get_song_audio_length(game->song_audio);
  if (length > 0.0)
    fraction = svl_get_song_audio_position(game->song_audio) / length;
  else if (game->song_audio->length > 0.0)
    fraction = game->position / (game->song_audio->length * SVL_TICKS_PER_SECOND);
  return static_cast<float>(std::clamp(fraction, 0.0, 1.0));
}

void draw_heads_up(const SVL_PLAYER *player, ALLEGRO_FONT *font) {
  if (!font) return;
  struct HUD_LINE {
    const char *format;
    int value;
    float x, y;
    int flags;
  };
  const HUD_LINE lines[] = {
      {"Streak: %d", player->streak, 0.0f, 0.0f, ALLEGRO_ALIGN_LEFT},
      {"Multiplier: %d", player->multiplier, 0.0f, 24.0f, ALLEGRO_ALIGN_LEFT},
      {"Life: %d", player->life, 0.0f, 48.0f, ALLEGRO_ALIGN_LEFT},
      {"Score: %d", player->score, 480.0f, 0.0f, ALLEGRO_ALIGN_CENTRE},
  };
  al_hold_bitmap_drawing(true);
  for (const HUD_LINE &line : lines) {
    char text[64];
    std::snprintf(text, sizeof text, line.format, line.value);
    svl_draw_shadowed_text(font, kwf_color_white, line.x, line.y, line.flags, text);
  }
  al_hold_bitmap_drawing(false);
}

}  // namespace

bool svl_game_initialize(SVL_GAME *game, const ALLEGRO_PATH *path, SVL_INSTANCE *instance) {
  if (!game->song) return false;
  kwf_debug_message("svl_game_initialize() enter\n");
  kwf_stop_logic_timer();
  kwf_debug_message("\tLoading textures...\n");
  bool made = create_pause_menu(game, instance) && load_textures(game);
  if (made) {
    kwf_debug_message("\tLoading song audio...\n");
    game->song_audio = svl_load_song_audio(path);
    made = game->song_audio != nullptr;
  }
  if (made) {
    kwf_debug_message("\tCreating primitives cache...\n");
    game->primitives_cache = kwf_create_primitives_cache(PRIMITIVE_VERTICES);
    made = game->primitives_cache != nullptr;
  }
  if (!made) {
    release_game_media(game);
    kwf_start_logic_timer();
    return false;
  }
  // A song whose audio is missing or broken still plays, silently, to its chart's end.
  if (game->song_audio->length <= 0.0) game->song_audio->length = chart_seconds(game);

  kwf_debug_message("\tInitializing player...\n");
  SVL_PLAYER *player = &game->player[0];
  SVL_PROFILE_SONG_SCORES stored{};
  svl_profile_load_song_scores(player->profile, game->song_id, player->track, player->difficulty, &stored);
  svl_initialize_player(player, svl_get_player_track(game->song, player), stored.high_score);
  game->input = SVL_PLAYER_INPUT{};
  kwf_debug_message("\tGenerating beat markers...\n");
  svl_song_mark_beats(game->song, game->song_audio->length);
  svl_game_start_clock(game, svl_get_song_audio_length(game->song_audio));
  kwf_start_logic_timer();
  kwf_debug_message("svl_game_initialize() exit\n");
  return true;
}

void svl_game_start_clock(SVL_GAME *game, double first_stream_length) {
  const SVL_SONG *song = game->song;
  int beats = song ? song->beat_count : 0;
  double bpm = beats > 0 && first_stream_length > 0.0 ? 60.0 / (first_stream_length / beats) : DEFAULT_BPM;
  game->speed = bpm / DEFAULT_BPM * BOARD_UNITS_PER_BEAT_AT_120;
  game->position = beats > 0 ? song->beat[0]->start : 0;
  game->rewind_position = game->position;
  game->done = 0;
  game->paused = 0;
}

namespace {

void judge_tick(SVL_GAME *game, unsigned guitar_down) {
  SVL_PLAYER_REPORT report = svl_game_judge(game, guitar_down);
  if (game->hit_click && report.hit_grade != SVL_GRADE_NONE && !report.regraded)
    kwf_play_sample(game->hit_click, HIT_CLICK_GAIN, HIT_CLICK_PAN, 1.0f);
}

void advance_clock(SVL_GAME *game) {
  int old_position = game->position++;
  if (game->rewind_position < old_position - (SVL_GAME_REWIND_TICKS - 1)) game->rewind_position++;
}

// How far the clock moves this tick: 1, or 0 / 2 to close on the music. A tick at a time
// rather than a jump: the board never leaps over notes nor runs back over notes already
// judged, and a clock ahead of music that stalled stands still as the music did. The
// skipped-over tick is still judged, so no note due on it goes by unseen.
int clock_steps(SVL_GAME *game) {
  if (!game->song_audio->playing) {
    game->audio_drift = 0.0;
    return 1;
  }
  // Unknown for a moment (the music about to start, or a stream run dry): once it is
  // known again, the drift it shows is caught up then.
  double heard = svl_get_song_audio_played_position(game->song_audio);
  if (heard < 0.0) return 1;
  double drift = game->position - heard * SVL_TICKS_PER_SECOND;
  game->audio_drift += (drift - game->audio_drift) / DRIFT_SMOOTHING_TICKS;
  // The correction is counted at once, so that the smoothing does not repeat it.
  if (game->audio_drift > MAX_DRIFT_TICKS) {
    game->audio_drift -= 1.0;
    return 0;
  }
  if (game->audio_drift < -MAX_DRIFT_TICKS) {
    game->audio_drift += 1.0;
    return 2;
  }
  return 1;
}

}  // namespace

SVL_PLAYER_REPORT svl_game_judge(SVL_GAME *game, unsigned guitar_down) {
  SVL_PLAYER *player = &game->player[0];
  SVL_SONG_TRACK *track = svl_get_player_track(game->song, player);
  if (!track) return SVL_PLAYER_REPORT{};
  int now = judged_tick(game);
  if (game->autoplay) guitar_down = svl_autoplay_get_down(player, track, &game->input, now);
  game->input = svl_update_player_input(game->input, guitar_down);
  SVL_PLAYER_REPORT report = svl_player_logic(player, track, &game->input, now, game->speed, game->no_fail);
  svl_player_detect_visible_beats(player, game->song, now, game->speed);
  apply_instrument_change(game->song_audio, track, report.instrument);
  return report;
}

void svl_game_play_tick(SVL_GAME *game, unsigned guitar_down) {
  judge_tick(game, guitar_down);
  apply_speed_keys(game);

  if (song_is_over(game)) {
    svl_set_song_audio_playing(game->song_audio, false);
    kwf_debug_message("svl_game_get_player_results() enter\n");
    svl_game_get_player_results(&game->player[0], svl_get_player_track(game->song, &game->player[0]));
    kwf_debug_message("svl_game_get_player_results() exit\n");
    game->done = 1;
    svl_clear_back_keys();
  }

  // Normally on the tick the clock reaches 0; a song delay longer than the count-in puts
  // the first beat after 0, and the music then starts there, where the clock stands.
  if (game->position >= 0 && !game->done && !game->song_audio->playing && audio_device_up()) {
    if (game->position > 0)
      svl_set_song_audio_position(game->song_audio, static_cast<double>(game->position) / SVL_TICKS_PER_SECOND);
    svl_play_song_audio(game->song_audio);
  }

  int steps = clock_steps(game);
  if (steps == 2 && !game->done) {
    advance_clock(game);
    judge_tick(game, guitar_down);
  }
  if (steps > 0) advance_clock(game);
}

void svl_game_logic(SVL_GAME *game) {
  SVL_CONTROLLER_HOLDER *guitar = game->player[0].controller;
  if (game->paused) {
    // Escape does nothing here: the player leaves the pause through "Resume" or "Quit".
    svl_title_menu_logic(game->pause_menu, guitar, 0, false, game);
    game->input = svl_update_player_input(game->input, svl_get_guitar_down(guitar));
    return;
  }
  svl_read_controller(guitar);
  svl_game_play_tick(game, svl_get_guitar_down(guitar));
  if (!game->done && svl_take_back(guitar, SVL_GUITAR_MENU)) pause_game(game);
}

int menu_proc_paused_resume(void *data, int, KWF_GUI *) {
  SVL_GAME *game = static_cast<SVL_GAME *>(data);
  SVL_PLAYER *player = &game->player[0];
  // The replayed five seconds must not show the notes already played a second time.
  if (player->next_note_count > 0)
    svl_song_hide_prior_notes(game->song, player->track, player->difficulty, player->next_note[0]);
  for (int slot = 0; slot < SVL_SONG_AUDIO_MAX_STREAMS; slot++)
    svl_set_song_audio_stream_gain(game->song_audio, slot, 1.0f);
  if (game->position >= 0) svl_play_song_audio(game->song_audio);
  svl_set_pointer_visible(false);
  game->paused = 0;
  return 1;
}

int menu_proc_paused_quit(void *data, int, KWF_GUI *) {
  SVL_GAME *game = static_cast<SVL_GAME *>(data);
  SVL_PLAYER *player = &game->player[0];
  // True figures over what was played; a song left early earns no record and no combo.
  svl_game_get_player_results(player, svl_get_player_track(game->song, player));
  player->platinum = 0;
  player->full_combo = 0;
  game->done = 1;
  return 1;
}

void svl_game_render(SVL_GAME *game, SVL_INSTANCE *instance) {
  if (game->studio_bitmap) al_draw_bitmap(game->studio_bitmap, 0.0f, 0.0f, 0);
  svl_player_render_board(game);

  float bottom = kwf_default_view ? kwf_default_view->bottom : static_cast<float>(kwf_virtual_display_height);
  float width = static_cast<float>(kwf_virtual_display_width);
  al_draw_filled_rectangle(0.0f, bottom - 2.0f, width * progress(game), bottom, al_map_rgba_f(1.0f, 1.0f, 0.0f, 1.0f));
  draw_heads_up(&game->player[0], instance->font);

  if (game->paused) {
    al_draw_filled_rectangle(0.0f, 0.0f, width, static_cast<float>(kwf_virtual_display_height),
                             al_map_rgba_f(0.0f, 0.0f, 0.0f, 0.5f));
    kwf_render_gui(game->pause_menu);
  }
}

bool svl_play_song_audio(SVL_SONG_AUDIO *audio) {
  if (!audio || !audio_device_up()) return false;
  bool timer_running = kwf_timer && al_get_timer_started(kwf_timer);
  if (timer_running) kwf_stop_logic_timer();
  bool started = svl_set_song_audio_playing(audio, true);
  if (timer_running) kwf_start_logic_timer();
  return started;
}

void svl_game_exit(SVL_GAME *game) {
  kwf_debug_message("svl_game_exit() enter\n");
  release_game_media(game);
  kwf_debug_message("\tDestroying song...\n");
  svl_destroy_song(game->song);
  game->song = nullptr;
  kwf_debug_message("svl_game_exit() exit\n");
}
