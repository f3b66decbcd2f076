// The game screen with a real display and real song audio through the test sound
// server, on short charts written for each test: the count-in and the audio start, the
// end of the song and the failed song, the pause with its five-second rewind, "Quit",
// the speed keys, a song delay longer than the count-in, a song without audio, a
// missing texture, and a display re-created in the middle of a song.
#include "game/state_game.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include <allegro5/allegro.h>
#include <gtest/gtest.h>

#include "game/controller.h"
#include "game/instance.h"
#include "game/settings.h"
#include "game/resources.h"
#include "game/song.h"
#include "kwf/atlas.h"
#include "kwf/gui.h"
#include "kwf/kwf.h"
#include "kwf/resource.h"
#include "midi/io_allegro.h"
#include "tests/support/case_name.h"
#include "tests/support/kwf_canvas.h"
#include "tests/support/kwf_session.h"
#include "tests/support/picture_missing_install.h"
#include "tests/support/test_services.h"
#include "tests/support/test_song.h"

namespace {

constexpr int COUNT_IN_TICKS = 8 * 30;   // eight beats at 120 a minute
constexpr double SONG_SECONDS = 30.0;
// How far a playing stream's reported position may run ahead of where it was started:
// the decoders fill their buffers at once (far less than the seconds told apart here).
constexpr double DECODER_AHEAD = 0.5;

// Where the music stands while a test runs: set before each tick, read by the game
// through the song audio's position source in place of the mixer's count.
double test_music_seconds = 0.0;
double test_music_position(const SVL_SONG_AUDIO *) { return test_music_seconds; }

struct GameScreen : ::testing::Test {
  std::unique_ptr<KWF_SESSION> session;
  bool music_keeps_to_the_clock = true;
  SVL_INSTANCE *instance = nullptr;
  SVL_GAME *game = nullptr;
  std::string folder;

  void SetUp() override {
    REQUIRE_TEST_DISPLAY();
    REQUIRE_SOUND_SERVER();
    session = std::make_unique<KWF_SESSION>("", SVL_GAME_FLAGS);
    ASSERT_TRUE(session->started);
    ASSERT_TRUE(kwf_flags & KWF_WANT_AUDIO) << "the sound server did not take the game's audio";
    mfk_io_set_allegro_driver();
    instance = svl_create_instance();
    ASSERT_TRUE(svl_load_global_resources(instance));
    instance->controller_state.controller = svl_create_guitar(nullptr);
    game = &instance->game;
    game->av_delay = 0;
    folder = session->home.path + "/song";
  }

  void TearDown() override {
    if (!instance) return;
    svl_game_exit(game);
    kwf_destroy_controller(instance->controller_state.controller);
    svl_free_global_resources(instance);
    svl_destroy_instance(instance);
    session.reset();
  }

  // Writes the song, loads its chart and starts the game on the Expert notes.
  bool start(const std::vector<TEST_SONG_NOTE> &notes, double seconds = SONG_SECONDS,
             const std::string &ini_lines = "") {
    if (!write_test_song(folder, notes, seconds, ini_lines)) return false;
    ALLEGRO_PATH *path = al_create_path((folder + "/song.ini").c_str());
    game->song = svl_load_song(path);
    game->song_id = "tesson0";
    SVL_PLAYER *player = &game->player[0];
    player->controller = &instance->controller_state;
    player->track = TEST_SONG_TRACK;
    player->difficulty = TEST_SONG_DIFFICULTY;
    bool started = game->song && svl_game_initialize(game, path, instance);
    al_destroy_path(path);
    if (started) game->song_audio->position_source = test_music_position;
    return started;
  }

  // The real music plays, but these ticks run faster than time: unless a test says
  // otherwise, the clock follows music that keeps to it.
  void tick() {
    if (music_keeps_to_the_clock) test_music_seconds = game->position / 60.0;
    svl_game_logic(game);
  }
  void tick_until(int position) {
    while (game->position < position && !game->done) tick();
  }
  void press(int key) {
    kwf_key[key] = true;
    tick();
  }
};

TEST_F(GameScreen, ClockStartsOnTheFirstCountInBeatAndTheMusicOnZero) {
  ASSERT_TRUE(start(test_song_notes_every_beat(20)));
  EXPECT_EQ(game->position, -COUNT_IN_TICKS);
  EXPECT_EQ(game->rewind_position, -COUNT_IN_TICKS);
  // The beats counted over the first stream's length, count-in included, at 16 a beat at 120.
  EXPECT_DOUBLE_EQ(game->speed, 60.0 / (SONG_SECONDS / game->song->beat_count) / 120.0 * 16.0);
  tick_until(0);
  EXPECT_FALSE(game->song_audio->playing) << "silent through the count-in";
  tick();
  EXPECT_TRUE(game->song_audio->playing);
  EXPECT_EQ(game->position, 1);
  // Started at 0; the decoders read a little ahead of what was heard.
  EXPECT_NEAR(svl_get_song_audio_position(game->song_audio), 0.0, DECODER_AHEAD);
}

TEST_F(GameScreen, SongEndsWhenItsTimeIsOver) {
  ASSERT_TRUE(start(test_song_notes_every_beat(10), 8.0));
  tick_until(8 * 60 + 10);
  EXPECT_TRUE(game->done);
  EXPECT_EQ(game->position, 8 * 60 + 1) << "the tick that reached the end still advanced the clock";
  EXPECT_FALSE(game->song_audio->playing);
  const SVL_PLAYER &player = game->player[0];
  EXPECT_EQ(player.notes_judged, 10) << "statistics computed: every note went by unplayed";
  EXPECT_EQ(player.notes_missed, 10);
  EXPECT_DOUBLE_EQ(player.completion, 100.0);
}

TEST_F(GameScreen, LifeBelowOneEndsTheSongInTheTickOfTheMiss) {
  ASSERT_TRUE(start(test_song_notes_every_beat(10)));
  SVL_PLAYER &player = game->player[0];
  // The first note (beat 2, tick 60) is declared missed on the tick when now is 69.
  tick_until(69);
  player.life = 1;
  tick();
  EXPECT_TRUE(game->done);
  EXPECT_EQ(player.life, 0);
  EXPECT_EQ(player.notes_missed, 1);
  EXPECT_EQ(player.platinum, 0) << "a failed song earns no record";
}

TEST_F(GameScreen, PauseTwentySecondsInRewindsFiveAndResumeHidesThePlayedNotes) {
  ASSERT_TRUE(start(test_song_notes_every_beat(50)));
  game->no_fail = 1;  // nobody plays: the song must not fail before the pause
  tick_until(20 * 60 - 1);  // the pausing tick is the one that reaches 20 seconds
  press(ALLEGRO_KEY_ESCAPE);
  ASSERT_TRUE(game->paused);
  EXPECT_EQ(game->position, 15 * 60);
  EXPECT_FALSE(game->song_audio->playing);
  EXPECT_NEAR(svl_get_song_audio_position(game->song_audio), 15.0, 0.05);
  EXPECT_EQ(game->pause_menu->selected, 1) << "\"Resume\" is selected";
  EXPECT_FALSE(kwf_key[ALLEGRO_KEY_ESCAPE]);

  int position = game->position;
  tick();
  EXPECT_EQ(game->position, position) << "the clock stands while paused";

  press(ALLEGRO_KEY_ENTER);  // "Resume"
  EXPECT_FALSE(game->paused);
  EXPECT_TRUE(game->song_audio->playing);
  const SVL_PLAYER &player = game->player[0];
  const SVL_SONG_TRACK &list = game->song->track[TEST_SONG_TRACK][TEST_SONG_DIFFICULTY];
  int next = player.next_note[0];
  ASSERT_GT(next, 0);
  for (int i = 0; i < list.note_count; i++) EXPECT_EQ(list.notes[i]->hidden, i < next ? 1 : 0) << "note " << i;
  EXPECT_GE(player.first_visible_beat, 0) << "the beat lines were found again";
  int beat_ahead = game->song->beat[player.last_visible_beat]->start - (game->position - game->av_delay);
  EXPECT_GT(beat_ahead, 0);
}

TEST_F(GameScreen, EarlyPauseGoesBackToTheFirstCountInBeatAndTheMusicRestartsAtZero) {
  ASSERT_TRUE(start(test_song_notes_every_beat(20)));
  tick_until(30);  // fewer than 300 ticks after the start
  ASSERT_TRUE(game->song_audio->playing);
  press(ALLEGRO_KEY_ESCAPE);
  EXPECT_EQ(game->position, -COUNT_IN_TICKS);
  EXPECT_NEAR(svl_get_song_audio_position(game->song_audio), 0.0, 0.05);
  press(ALLEGRO_KEY_ENTER);
  EXPECT_FALSE(game->song_audio->playing) << "the count-in plays again first";
  tick_until(1);
  EXPECT_TRUE(game->song_audio->playing);
}

TEST_F(GameScreen, QuitEndsTheGameWithFiguresOfWhatWasPlayed) {
  ASSERT_TRUE(start(test_song_notes_every_beat(20)));
  tick_until(6 * 60);  // notes at ticks 60, 90, ..., 330 went by
  press(ALLEGRO_KEY_ESCAPE);
  press(ALLEGRO_KEY_DOWN);
  EXPECT_EQ(game->pause_menu->selected, 2) << "\"Quit\"";
  press(ALLEGRO_KEY_ENTER);
  EXPECT_TRUE(game->done);
  const SVL_PLAYER &player = game->player[0];
  EXPECT_EQ(player.notes_judged, 10);
  EXPECT_DOUBLE_EQ(player.accuracy, 0.0);
  EXPECT_DOUBLE_EQ(player.completion, 50.0);
  EXPECT_EQ(player.platinum, 0);
  EXPECT_EQ(player.full_combo, 0);
}

TEST_F(GameScreen, QuitAfterEveryNoteStillEarnsNoRecordOrCombo) {
  ASSERT_TRUE(start({{0, 2.0}, {1, 3.0}, {2, 4.0}, {3, 5.0}, {4, 6.0}, {0, 7.0}}));
  game->autoplay = 1;
  tick_until(5 * 60);
  press(ALLEGRO_KEY_ESCAPE);
  press(ALLEGRO_KEY_DOWN);
  press(ALLEGRO_KEY_ENTER);
  const SVL_PLAYER &player = game->player[0];
  EXPECT_DOUBLE_EQ(player.accuracy, 100.0);
  EXPECT_DOUBLE_EQ(player.completion, 100.0);
  EXPECT_EQ(player.platinum, 0) << "the song was left before its end";
  EXPECT_EQ(player.full_combo, 0);
}

// The strum that moved through the pause menu is still held when play resumes: it is the
// same strum, not a new one that would break the combo. A fresh one still counts.
TEST_F(GameScreen, StrumHeldThroughThePauseIsNoStrumOnResume) {
  ASSERT_TRUE(start(test_song_notes_every_beat(20)));
  tick_until(-200);  // the count-in: nothing to hit, so any strum would be a stray one
  press(ALLEGRO_KEY_ESCAPE);
  ASSERT_TRUE(game->paused);
  kwf_key[ALLEGRO_KEY_LSHIFT] = true;  // strum down, by default: to "Quit"
  tick();
  ASSERT_EQ(game->pause_menu->selected, 2);
  press(ALLEGRO_KEY_UP);            // back to "Resume", the strum still held
  kwf_key[ALLEGRO_KEY_F1] = true;   // the green fret activates it
  tick();
  ASSERT_FALSE(game->paused);
  for (int i = 0; i < 5; i++) tick();
  EXPECT_EQ(game->player[0].full_combo, 1) << "the held strum was taken for a new one";

  kwf_key[ALLEGRO_KEY_LSHIFT] = false;
  tick();
  press(ALLEGRO_KEY_LSHIFT);
  EXPECT_EQ(game->player[0].full_combo, 0) << "a new strum with nothing to hit";
  kwf_key[ALLEGRO_KEY_LSHIFT] = false;
  kwf_key[ALLEGRO_KEY_F1] = false;
}

// The bot plays instead of the guitar, but the guitar is still read: its menu binding
// pauses a bot's game as it pauses anyone's.
TEST_F(GameScreen, MenuBindingPausesABotsGame) {
  ASSERT_TRUE(start(test_song_notes_every_beat(20)));
  game->autoplay = 1;
  tick_until(-200);
  press(ALLEGRO_KEY_BACKSPACE);  // the menu binding, by default
  kwf_key[ALLEGRO_KEY_BACKSPACE] = false;
  EXPECT_TRUE(game->paused);
}

TEST_F(GameScreen, SpeedKeysChangeTheBoardSpeedButNeverBelowOne) {
  ASSERT_TRUE(start(test_song_notes_every_beat(5)));
  double speed = game->speed;
  press(ALLEGRO_KEY_UP);
  press(ALLEGRO_KEY_UP);
  EXPECT_DOUBLE_EQ(game->speed, speed + 2.0);
  EXPECT_FALSE(kwf_key[ALLEGRO_KEY_UP]) << "each press counts once";
  for (int i = 0; i < 30; i++) press(ALLEGRO_KEY_DOWN);
  EXPECT_DOUBLE_EQ(game->speed, 1.0);
}

TEST_F(GameScreen, SongDelayLongerThanTheCountInStartsTheMusicWhereTheClockStands) {
  // Six seconds of delay against a four-second count-in: the first beat marker is at
  // tick 120, so the clock never passes 0.
  ASSERT_TRUE(start(test_song_notes_every_beat(5), SONG_SECONDS, "delay = 6000\n"));
  EXPECT_EQ(game->position, 120);
  tick();
  EXPECT_TRUE(game->song_audio->playing);
  EXPECT_NEAR(svl_get_song_audio_position(game->song_audio), 2.0, DECODER_AHEAD);
}

TEST_F(GameScreen, SongWithoutAudioPlaysSilentlyToItsChartsEnd) {
  ASSERT_TRUE(start(test_song_notes_every_beat(10), 0.0));
  EXPECT_EQ(game->song_audio->stream_count, 0);
  // The last note starts at beat 11 (5.5 s) and lasts a sixteenth; three seconds follow.
  EXPECT_NEAR(game->song_audio->length, 5.5 + 0.125 + 3.0, 0.02);
  tick_until(100000);
  EXPECT_TRUE(game->done);
  EXPECT_EQ(game->player[0].notes_judged, 10) << "every note came by";
}

TEST_F(GameScreen, MissingTextureFailsTheStartAndReleasesEverything) {
  PICTURE_MISSING_INSTALL install(session->home.path + "/install", "beat_line.png");
  ASSERT_TRUE(install.entered);
  int resources = kwf_resources, atlases = kwf_atlases;
  bool started = start(test_song_notes_every_beat(5));
  install.leave();
  EXPECT_FALSE(started);
  EXPECT_EQ(kwf_resources, resources) << "every texture loaded was released";
  EXPECT_EQ(kwf_atlases, atlases);
  EXPECT_EQ(game->pause_menu, nullptr);
  EXPECT_EQ(game->song_audio, nullptr);
  EXPECT_NE(game->song, nullptr) << "the chart stays the caller's";
}

// Where the music stands, in ticks since the test took over, after `tick` ticks of play
// (negative: it cannot be read).
struct MUSIC_COURSE {
  const char *name;
  double (*music)(int tick);
  int min_holds, max_holds;      // ticks the clock is expected to stand still
  int min_doubles, max_doubles;  // ticks it is expected to take two steps
};
void PrintTo(const MUSIC_COURSE &c, std::ostream *out) { *out << c.name; }

// 735 samples a tick at 44100 Hz; a mixer pass takes 1024 at once.
double in_mixer_passes(int tick) { return std::ceil(tick * 735.0 / 1024.0) * 1024.0 / 735.0; }

constexpr int DRIFT_TICK = 80;    // where the music goes wrong: the clock then passes a note (tick 90)
constexpr int DRIFT_TICKS = 12;   // by this much (a fifth of a second)
constexpr int CLOCK_TEST_TICKS = 400;

struct GameClock : GameScreen, ::testing::WithParamInterface<MUSIC_COURSE> {};

// The bot plays while the music follows a course; the clock must end on the music with
// only the corrections the course calls for, never run back, and every note still be
// judged Perfect (a tick the clock passed over is still judged).
TEST_P(GameClock, FollowsTheMusic) {
  const MUSIC_COURSE &course = GetParam();
  ASSERT_TRUE(start(test_song_notes_every_beat(20)));
  game->autoplay = 1;
  tick_until(1);
  ASSERT_TRUE(game->song_audio->playing);
  music_keeps_to_the_clock = false;
  int start = game->position, holds = 0, doubles = 0, worst_late_drift = 0;
  for (int tick = 0; tick < CLOCK_TEST_TICKS; tick++) {
    double music = course.music(tick);
    test_music_seconds = music < 0.0 ? -1.0 : (start + music) / 60.0;
    int before = game->position;
    this->tick();
    int step = game->position - before;
    ASSERT_GE(step, 0) << "the clock ran back on tick " << tick;
    ASSERT_LE(step, 2) << "the clock leapt on tick " << tick;
    holds += step == 0;
    doubles += step == 2;
    if (tick >= CLOCK_TEST_TICKS - 100) {
      int drift = static_cast<int>(std::lround(game->position - (start + course.music(tick + 1))));
      worst_late_drift = std::max(worst_late_drift, std::abs(drift));
    }
  }
  EXPECT_GE(holds, course.min_holds);
  EXPECT_LE(holds, course.max_holds);
  EXPECT_GE(doubles, course.min_doubles);
  EXPECT_LE(doubles, course.max_doubles);
  EXPECT_LE(worst_late_drift, 1) << "the clock settled on the music";
  const SVL_SONG_TRACK &list = game->song->track[TEST_SONG_TRACK][TEST_SONG_DIFFICULTY];
  int judged = 0;
  for (int i = 0; i < list.note_count; i++) {
    if (list.notes[i]->start >= game->position - game->av_delay - SVL_HIT_WINDOW) continue;
    judged++;
    EXPECT_EQ(list.notes[i]->grade, SVL_GRADE_PERFECT) << "note " << i << " on the followed clock";
  }
  EXPECT_GE(judged, 10);
}

INSTANTIATE_TEST_SUITE_P(
    Music, GameClock,
    ::testing::Values(
        // Nothing drifts: the clock moves a tick a tick, as it does with no audio.
        MUSIC_COURSE{"OnTime", [](int tick) { return static_cast<double>(tick); }, 0, 0, 0, 0},
        MUSIC_COURSE{"InMixerPasses", in_mixer_passes, 0, 0, 0, 0},
        // The music stops for a fifth of a second (the sound server ran dry): the clock waits.
        MUSIC_COURSE{"Stalls",
                     [](int tick) {
                       return static_cast<double>(tick < DRIFT_TICK ? tick : std::max(DRIFT_TICK, tick - DRIFT_TICKS));
                     },
                     DRIFT_TICKS - 1, DRIFT_TICKS, 0, 0},
        // The stream runs dry, and where it stands cannot be read meanwhile: the clock
        // runs on, then waits for the music once it can be read again.
        MUSIC_COURSE{"RunsDryUnread",
                     [](int tick) {
                       if (tick >= DRIFT_TICK && tick < DRIFT_TICK + DRIFT_TICKS) return -1.0;
                       return static_cast<double>(tick < DRIFT_TICK ? tick : tick - DRIFT_TICKS);
                     },
                     DRIFT_TICKS - 1, DRIFT_TICKS, 0, 0},
        // The music runs ahead (the game's ticks fell behind): the clock catches up.
        MUSIC_COURSE{"RunsAhead",
                     [](int tick) { return static_cast<double>(tick < DRIFT_TICK ? tick : tick + DRIFT_TICKS); }, 0,
                     0, DRIFT_TICKS - 1, DRIFT_TICKS}),
    CASE_NAME());

// A few points of the board and the heads-up text, read back from the display.
std::vector<unsigned> board_pixels() {
  ALLEGRO_BITMAP *back = al_get_backbuffer(kwf_display);
  std::vector<unsigned> pixels;
  for (int fret = 0; fret < 5; fret++) pixels.push_back(pixel_rgba(back, 320 + 80 * fret, 454));
  pixels.push_back(pixel_rgba(back, 480, 430));  // the strike line
  return pixels;
}

TEST_F(GameScreen, DisplayRecreatedInTheMiddleOfASongKeepsTheBoard) {
  ASSERT_TRUE(start(test_song_notes_every_beat(20)));
  tick_until(90);
  kwf_user_data = instance;
  kwf_render_proc = [](void *data) {
    SVL_INSTANCE *drawn = static_cast<SVL_INSTANCE *>(data);
    svl_game_render(&drawn->game, drawn);
  };
  kwf_render(false);
  std::vector<unsigned> before = board_pixels();
  // What the game does when a fullscreen switch needs a new display.
  kwf_unload_resources();
  al_destroy_display(kwf_display);
  kwf_display = nullptr;
  ASSERT_NE(kwf_set_gfx_mode(960, 540, kwf_flags), KWF_GFX_FAILED);
  kwf_reload_resources();
  ASSERT_TRUE(kwf_rebuild_atlases());
  for (ALLEGRO_BITMAP *button : game->fret_button_bitmap) ASSERT_NE(button, nullptr);
  kwf_render(false);
  EXPECT_EQ(board_pixels(), before);
  EXPECT_NE(before[0], 0xFFu) << "the board was drawn at all";
}

}  // namespace
