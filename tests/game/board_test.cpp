// The fret board drawn into a memory bitmap through a 960x540 game view and probed:
// where note heads and tails land in depth, the far fade, held and dropped sustains,
// the tail limit of one frame, the paused buttons and the notes hidden after a rewind.
// Solid one-colour textures make every probe a plain colour check.
#include "game/board.h"

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "game/state_game.h"
#include "kwf/kwf.h"
#include "kwf/primitives.h"
#include "kwf/view.h"
#include "tests/support/kwf_canvas.h"
#include "tests/support/test_game.h"

namespace {

constexpr unsigned CLEAR = 0x00000000u;
constexpr unsigned WHITE = 0xFFFFFFFFu;
constexpr unsigned RED = 0xFF0000FFu;
constexpr unsigned DIM_BLUE = 0x00007FFFu;  // a blue button tinted grey
constexpr unsigned GREY = 0x7F7F7FFFu;      // a white button tinted grey
constexpr unsigned GREEN_TAIL = 0x009600FFu;  // the green fret's sustain colour
constexpr float FOCAL = 960.0f;               // the view's depth scale: the virtual width
constexpr float PIVOT_Y = 38.0f;              // 1.25 x 32 - 2 for 64-pixel notes
constexpr float ROW_Y = 420.0f;

struct FRET {
  float x, lift;
};
constexpr FRET fret_place[] = {{320, -1}, {400, -3}, {480, -4}, {560, -3}, {640, -1}};

// Where a point of lane `fret` at board depth z lands on the screen.
float screen_x(int fret, float z) { return 480.0f + (fret_place[fret].x - 480.0f) * FOCAL / (FOCAL + z); }
float screen_y(int fret, float z) {
  return 270.0f + (PIVOT_Y + ROW_Y + fret_place[fret].lift - 270.0f) * FOCAL / (FOCAL + z);
}

struct BoardTest : ::testing::Test {
  KWF_VIEW *saved_default = nullptr, *saved_current = nullptr, *view = nullptr;
  std::vector<ALLEGRO_BITMAP *> textures;
  KWF_PRIMITIVES_CACHE *cache = nullptr;
  std::unique_ptr<TEST_GAME> test;

  void SetUp() override {
    ASSERT_TRUE(start_allegro_for_drawing());
    saved_default = kwf_default_view;
    saved_current = kwf_current_view;
    kwf_virtual_display_width = 960;
    kwf_virtual_display_height = 540;
    view = kwf_create_view(0, 0, 960, 540, 480, 270, KWF_KEEP_ASPECT);
    ASSERT_NE(view, nullptr);
    kwf_default_view = view;
    cache = kwf_create_primitives_cache(1024);
  }
  void TearDown() override {
    for (ALLEGRO_BITMAP *bitmap : textures) al_destroy_bitmap(bitmap);
    kwf_destroy_primitives_cache(cache);
    kwf_destroy_view(view);
    kwf_default_view = saved_default;
    kwf_current_view = saved_current;
  }

  ALLEGRO_BITMAP *texture(int w, int h, ALLEGRO_COLOR colour) {
    textures.push_back(create_filled_bitmap(w, h, colour));
    return textures.back();
  }

  // A game on `chart` at now = `now`, with red strummed notes, white hammer-on notes and
  // blue fret buttons; no board pictures, so only what is under test is drawn.
  SVL_GAME *start(const std::vector<TEST_NOTE> &chart, int now, double speed = 16.0) {
    test = std::make_unique<TEST_GAME>(chart);
    SVL_GAME *game = test->game.get();
    for (int f = 0; f < SVL_GUITAR_FRETS; f++) {
      game->note_strum_bitmap[f] = texture(64, 64, al_map_rgb(255, 0, 0));
      game->note_bitmap[f] = texture(64, 64, al_map_rgb(255, 255, 255));
      game->fret_button_bitmap[f] = texture(64, 64, al_map_rgb(0, 0, 255));
    }
    game->primitives_cache = cache;
    game->speed = speed;
    test->set_now(now);
    SVL_PLAYER &player = test->player();
    player.first_visible_note = 0;
    player.last_visible_note = static_cast<int>(chart.size()) - 1;
    return game;
  }

  // The tests that look at tails or heads alone take the buttons away.
  void without_buttons(SVL_GAME *game) {
    for (ALLEGRO_BITMAP *&button : game->fret_button_bitmap) button = nullptr;
  }

  void hold(const std::vector<int> &notes) {
    SVL_PLAYER &player = test->player();
    player.hit_note_count = static_cast<int>(notes.size());
    for (size_t i = 0; i < notes.size(); i++) player.hit_note[i] = notes[i];
  }

  unsigned probe(ALLEGRO_BITMAP *canvas, int fret, float z) {
    return pixel_rgba(canvas, static_cast<int>(std::lround(screen_x(fret, z))),
                      static_cast<int>(std::lround(screen_y(fret, z))));
  }

  void draw(SVL_GAME *game) {
    kwf_select_view(view);
    svl_player_render_board(game);
  }
};

TEST_F(BoardTest, NoteAtTheStrikeLineSitsOnItsButton) {
  SVL_GAME *game = start({{SVL_GUITAR_YELLOW_FRET, 200}}, 200);
  KWF_CANVAS canvas(960, 540);
  draw(game);
  EXPECT_EQ(probe(canvas.bitmap, 2, 0.0f), RED) << "the note head covers the yellow button";
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 480 - 28, 454 + 20), RED) << "and the whole of it";
  EXPECT_EQ(probe(canvas.bitmap, 0, 0.0f), DIM_BLUE) << "the green button is bare (and grey: its fret is up)";
}

TEST_F(BoardTest, FarNotesFadeOverTheLast128Units) {
  struct FADE_CASE {
    int ticks_ahead;  // at speed 21
    double alpha;
  };
  // 100 ticks: 2100 units, alpha 1 - 52/128; 97: 2037 units, still whole.
  for (FADE_CASE c : {FADE_CASE{100, 1.0 - 52.0 / 128.0}, FADE_CASE{97, 1.0}}) {
    SVL_GAME *game = start({{SVL_GUITAR_YELLOW_FRET, 500}}, 500 - c.ticks_ahead, 21.0);
    without_buttons(game);
    game->note_strum_bitmap[2] = game->note_bitmap[2];  // white: the tint shows as it is
    KWF_CANVAS canvas(960, 540);
    draw(game);
    unsigned pixel = probe(canvas.bitmap, 2, c.ticks_ahead * 21.0f);
    EXPECT_NEAR(pixel & 0xFF, c.alpha * 255.0, 1.5) << c.ticks_ahead << " ticks ahead";
    EXPECT_NEAR(pixel >> 24, c.alpha * 255.0, 1.5) << c.ticks_ahead << " ticks ahead";
  }
}

TEST_F(BoardTest, NotesBeyondTheFarEndAreInvisibleAndHaveNoTail) {
  SVL_GAME *game = start({{SVL_GUITAR_YELLOW_FRET, 200, 100}}, 200 - 136, 16.0);  // 2176 units away
  without_buttons(game);
  KWF_CANVAS canvas(960, 540);
  draw(game);
  for (float z : {2000.0f, 2176.0f}) EXPECT_EQ(probe(canvas.bitmap, 2, z), CLEAR) << "depth " << z;
}

TEST_F(BoardTest, HeldChordDrawsWhiteTailsFromTheStrikeLineAndDroppedOnesTheirColour) {
  // Green and red, sustained for 100 ticks from tick 200; now is 250, so 50 ticks remain
  // (800 units at speed 16).
  SVL_GAME *game = start({{SVL_GUITAR_GREEN_FRET, 200, 100}, {SVL_GUITAR_RED_FRET, 200, 100}}, 250);
  without_buttons(game);
  for (SVL_SONG_NOTE &note : test->notes) note.unplayed = 0;
  hold({0, 1});
  {
    KWF_CANVAS canvas(960, 540);
    draw(game);
    for (int fret : {0, 1}) {
      EXPECT_EQ(probe(canvas.bitmap, fret, 400.0f), WHITE) << "held lane " << fret << " past the riding head";
      EXPECT_EQ(probe(canvas.bitmap, fret, 700.0f), WHITE) << "held lane " << fret << " far";
      EXPECT_EQ(probe(canvas.bitmap, fret, 900.0f), CLEAR) << "beyond the tail's end on lane " << fret;
    }
  }
  // Let go at tick 230: the tail now starts 20 ticks behind the strike line, in green.
  hold({});
  for (SVL_SONG_NOTE &note : test->notes) note.played_to = 230;
  KWF_CANVAS canvas(960, 540);
  draw(game);
  EXPECT_EQ(probe(canvas.bitmap, 0, 100.0f), GREEN_TAIL) << "the strike line is not a held note's anymore";
  EXPECT_EQ(probe(canvas.bitmap, 0, 700.0f), GREEN_TAIL);
  EXPECT_EQ(probe(canvas.bitmap, 1, 400.0f), 0x8B0000FFu) << "the red lane in red";
}

TEST_F(BoardTest, OneFrameDrawsTheFarthest170Tails) {
  // 200 sustains in 40 five-fret chords, 5 ticks apart: note i on lane i % 5 from depth
  // 50 (i / 5) to 50 (i / 5) + 40 at speed 10. Tails go far to near, notes 199 down to 30.
  std::vector<TEST_NOTE> chart;
  for (int i = 0; i < 200; i++) chart.push_back({i % 5, 1000 + 5 * (i / 5), 4});
  SVL_GAME *game = start(chart, 1000, 10.0);
  without_buttons(game);
  for (SVL_SONG_NOTE &note : test->notes) note.unplayed = 0;
  ASSERT_EQ(SVL_BOARD_MAX_TAILS, 170);
  KWF_CANVAS canvas(960, 540);
  draw(game);
  EXPECT_EQ(probe(canvas.bitmap, 0, 320.0f), GREEN_TAIL) << "note 30, the 170th tail from the far end";
  EXPECT_EQ(probe(canvas.bitmap, 0, 1970.0f), GREEN_TAIL) << "note 195, the farthest green tail";
  EXPECT_EQ(probe(canvas.bitmap, 0, 270.0f), CLEAR) << "note 25 is past the frame's batch";
  EXPECT_EQ(probe(canvas.bitmap, 4, 270.0f), CLEAR) << "note 29, the 171st tail";
}

TEST_F(BoardTest, ButtonsLightWhileTheirFretIsDownButNotWhilePaused) {
  SVL_GAME *game = start({{SVL_GUITAR_YELLOW_FRET, 900}}, 200);
  for (ALLEGRO_BITMAP *&button : game->fret_button_bitmap) button = game->note_bitmap[0];  // white
  game->input = svl_update_player_input({}, 1u << SVL_GUITAR_RED_FRET);  // judged with red down
  struct PAUSE_CASE {
    unsigned char paused;
    unsigned red_button;
  };
  for (PAUSE_CASE c : {PAUSE_CASE{0, WHITE}, PAUSE_CASE{1, GREY}}) {
    game->paused = c.paused;
    KWF_CANVAS canvas(960, 540);
    draw(game);
    EXPECT_EQ(probe(canvas.bitmap, 1, 0.0f), c.red_button) << (c.paused ? "paused" : "playing");
    EXPECT_EQ(probe(canvas.bitmap, 2, 0.0f), GREY) << "a fret that is up";
  }
}

TEST_F(BoardTest, HiddenNotesAreNotDrawnAgainAfterARewind) {
  SVL_GAME *game = start({{SVL_GUITAR_GREEN_FRET, 300}, {SVL_GUITAR_BLUE_FRET, 300}}, 280);
  without_buttons(game);
  test->notes[0].hidden = 1;
  KWF_CANVAS canvas(960, 540);
  draw(game);
  EXPECT_EQ(probe(canvas.bitmap, 0, 20 * 16.0f), CLEAR) << "the hidden green note";
  EXPECT_EQ(probe(canvas.bitmap, 3, 20 * 16.0f), RED) << "the blue note beside it";
}

TEST_F(BoardTest, HammerOnsUseTheirOwnPicture) {
  SVL_GAME *game = start({{SVL_GUITAR_GREEN_FRET, 300}, {SVL_GUITAR_RED_FRET, 300, 0, true}}, 280);
  without_buttons(game);
  KWF_CANVAS canvas(960, 540);
  draw(game);
  EXPECT_EQ(probe(canvas.bitmap, 0, 320.0f), RED) << "a strummed note";
  EXPECT_EQ(probe(canvas.bitmap, 1, 320.0f), WHITE) << "a hammer-on";
}

}  // namespace
