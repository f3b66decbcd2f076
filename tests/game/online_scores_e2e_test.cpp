// End to end: the real game and the real score server on loopback, with a private HOME
// whose settings name the server. A game played by real key presses uploads its score
// under the profile's name and the results show the song's top ten; with the server
// gone the game says so and shows no rows; without a server set it asks nobody.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include <allegro5/allegro.h>
#include <allegro5/allegro_image.h>
#include <gtest/gtest.h>

#include "game/obfuscate.h"
#include "game/song_list.h"
#include "kwf/handle.h"
#include "net/leaderboard.h"
#include "net/score_protocol.h"
#include "tests/support/game_run.h"
#include "tests/support/kwf_session.h"
#include "tests/support/private_x_display.h"
#include "tests/support/score_server_process.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_services.h"
#include "tests/support/test_song.h"
#include "tests/support/x11_window.h"

using namespace std::chrono_literals;

namespace {

constexpr double WINDOW_TIMEOUT = 30.0;
constexpr const char *BOARD_MODE = "13";  // track 1, Expert

// The count-in before the song's first note: eight beats at 120 a minute, and the
// notes begin two seconds into the song.
constexpr auto BEFORE_THE_NOTES = 6s;

struct OnlineScoresTest : ::testing::Test {
  TEMP_HOME home;
  std::string song = home.path + "/Test Band - Test Song";
  std::string song_id;
  SCORE_SERVER_PROCESS server;
  PROGRAM_RUN game{};

  void SetUp() override {
    REQUIRE_SOUND_SERVER();
    ASSERT_TRUE(use_private_x_display()) << "this test needs Xvfb";
    ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, atexit));
    ASSERT_TRUE(al_init_image_addon());
    // Green notes a quarter beat apart: a strum with green held anywhere in the song
    // lands within a note's hit window, whatever the timing of the key presses.
    std::vector<TEST_SONG_NOTE> notes;
    for (int i = 0; i < 120; i++) notes.push_back({0, 2.0 + 0.25 * i});
    ASSERT_TRUE(write_test_song(song, notes, 20.0));
    ALLEGRO_PATH *ini = al_create_path((song + "/song.ini").c_str());
    uint32_t checksum = 0;
    char id[SVL_SONG_LIST_ID_SIZE];
    ASSERT_TRUE(svl_song_list_identify_song(ini, nullptr, &checksum, id, sizeof id));
    al_destroy_path(ini);
    song_id = id;
  }

  void TearDown() override {
    if (server.run.pid > 0) stop_score_server(&server, SIGTERM);
  }

  void start_server() {
    ASSERT_TRUE(start_score_server(&server, {"--db", "sqlite:" + home.path + "/scores.db", "--rate-limit", "0"}))
        << server.run.out << server.run.err;
  }
  void use_server(const std::string &base_url) {
    std::string settings = kwf_settings_file_for_home();
    ASSERT_TRUE(write_test_file(settings, "[Strumvale]\nscore_server_url=" + base_url + "\n"));
  }
  void seed(const char *name, int score) {
    ASSERT_EQ(kwnet_upload_score((server.base_url + KWNET_INSERT_SCRIPT).c_str(), "strumvale", "0.1",
                                 BOARD_MODE, song_id.c_str(), name,
                                 static_cast<unsigned long>(svl_obfuscate_value(score)), nullptr),
              1);
  }

  // Plays the song directly: holds green, strums a few notes, then quits from the pause
  // menu. Returns the window, on the results.
  unsigned long play_a_few_notes() {
    game = start_game(home.path, {"--play", song, "--no-fail"});
    X11_WINDOW_INFO window = wait_for_x11_window("Strumvale", WINDOW_TIMEOUT);
    EXPECT_NE(window.id, 0u) << read_test_file(game.err_path);
    if (!window.id) return 0;
    EXPECT_TRUE(wait_for_state(game, "game")) << read_test_file(game.out_path);
    EXPECT_TRUE(run_xdotool("windowfocus --sync " + std::to_string(window.id)));
    // Song time, which no event marks: the strums must fall among the notes.
    std::this_thread::sleep_for(BEFORE_THE_NOTES);
    EXPECT_TRUE(run_xdotool("keydown F1"));
    for (int strum = 0; strum < 6; strum++) {
      EXPECT_TRUE(run_xdotool("keydown Shift_L sleep 0.1 keyup Shift_L"));
      std::this_thread::sleep_for(200ms);
    }
    EXPECT_TRUE(run_xdotool("keyup F1"));
    EXPECT_TRUE(run_xdotool("keydown Escape sleep 0.1 keyup Escape"));
    EXPECT_TRUE(wait_for_state(game, "pause")) << read_test_file(game.out_path);
    for (const char *key : {"Down", "Return"}) {  // "Quit"
      EXPECT_TRUE(run_xdotool(std::string("keydown ") + key + " sleep 0.1 keyup " + key));
      std::this_thread::sleep_for(150ms);
    }
    EXPECT_TRUE(wait_for_state(game, "results")) << read_test_file(game.out_path);
    return window.id;
  }

  // The score the game's end reported.
  int printed_score() {
    const std::string line = "game end: score ";
    std::string out = read_test_file(game.out_path);
    size_t at = out.find(line);
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + line.size());
  }
};

TEST_F(OnlineScoresTest, AGameUploadsItsScoreAndTheResultsShowTheTopTen) {
  start_server();
  use_server(server.base_url);
  seed("Ann", 900000);
  seed("Bo", 1);
  unsigned long window = play_a_few_notes();
  ASSERT_NE(window, 0u);
  int score = printed_score();
  ASSERT_GT(score, 0) << read_test_file(game.out_path);

  std::string shot = screenshot_path("online-scores-results.png");
  ASSERT_TRUE(save_x11_window_png(window, shot));
  std::string text = screen_text(shot);
  EXPECT_NE(text.find("Global Top Scores"), std::string::npos) << text;
  EXPECT_NE(text.find("900000"), std::string::npos) << "scores are shown unscrambled\n" << text;
  EXPECT_TRUE(close_game_window(game, window));
  EXPECT_EQ(game.out.find("failed to upload score"), std::string::npos) << game.out;

  KWF_HANDLE<KWNET_LEADERBOARD, kwnet_destroy_leaderboard> board(
      kwnet_get_leaderboard((server.base_url + KWNET_QUERY_SCRIPT).c_str(), KWNET_BOARD_GAME, KWNET_BOARD_VERSION,
                            BOARD_MODE, song_id.c_str(), 10, 0));
  ASSERT_NE(board, nullptr);
  ASSERT_EQ(board->entries, 3);
  EXPECT_STREQ(board->entry[0]->name, "Ann");
  EXPECT_STREQ(board->entry[1]->name, "Guest") << "the profile's name";
  EXPECT_EQ(svl_unobfuscate_value(board->entry[1]->score), score) << "uploaded scrambled";
}

TEST_F(OnlineScoresTest, WithTheServerGoneTheGameSaysSoAndShowsNoBoard) {
  start_server();
  std::string gone = server.base_url;
  stop_score_server(&server, SIGTERM);
  use_server(gone);
  unsigned long window = play_a_few_notes();
  ASSERT_NE(window, 0u);
  ASSERT_GT(printed_score(), 0);
  std::string out = read_test_file(game.out_path);
  EXPECT_NE(out.find("failed to upload score"), std::string::npos) << out;
  EXPECT_NE(out.find("Failed to download leaderboard"), std::string::npos) << out;
  std::string shot = screenshot_path("online-scores-no-server.png");
  ASSERT_TRUE(save_x11_window_png(window, shot));
  EXPECT_EQ(screen_text(shot).find("Global Top Scores"), std::string::npos);
  EXPECT_TRUE(close_game_window(game, window));
}

// Regression: a server that could not store the score (503, "Error: ...", as on a full
// disk) got no word from the game, as if the score were on the board.
TEST_F(OnlineScoresTest, ARefusedUploadIsAFailedUpload) {
  SCRIPTED_HTTP_SERVER refusing({http_reply("Error: the score could not be stored, try again later", 503)});
  use_server(refusing.url("/"));
  unsigned long window = play_a_few_notes();
  ASSERT_NE(window, 0u);
  ASSERT_GT(printed_score(), 0);
  std::string out = read_test_file(game.out_path);
  EXPECT_NE(out.find("failed to upload score"), std::string::npos) << out;
  std::vector<std::string> requests = refusing.request_lines();
  ASSERT_FALSE(requests.empty());
  EXPECT_NE(requests[0].find(KWNET_INSERT_SCRIPT), std::string::npos) << requests[0];
  EXPECT_TRUE(close_game_window(game, window));
}

TEST_F(OnlineScoresTest, WithoutAServerSetNothingIsAskedOrSaid) {
  unsigned long window = play_a_few_notes();
  ASSERT_NE(window, 0u);
  std::string out = read_test_file(game.out_path);
  EXPECT_EQ(out.find("upload"), std::string::npos) << out;
  EXPECT_EQ(out.find("leaderboard"), std::string::npos) << out;
  EXPECT_TRUE(close_game_window(game, window));
}

}  // namespace
