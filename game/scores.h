// The scores of a finished game: what the profile keeps of it (the best score, the last
// rating and accuracy, the full combo) under the song's identifier, and what the score
// server is sent and answers (the top ten of the song's board).
// Depends on the game record (game/state_game), profiles, score scrambling, the score
// client (net/leaderboard) and the framework's settings (the server's address).
#pragma once

struct SVL_GAME;
struct KWNET_LEADERBOARD;

// The setting, in section "Strumvale", holding the score server's base URL (a plain
// "http://host:port/path/"); without it the game asks no server anything.
constexpr const char *SVL_SCORE_SERVER_KEY = "score_server_url";
constexpr int SVL_LEADERBOARD_ROWS = 10;

// Writes (svl_profile_save_song_scores), into the section `song_id` of player slot 0's
// profile, with t = track and d = difficulty: "high_score_t_d" (scrambled) only when
// the score beats `high_score` (which then takes the score), "platinum_t_d",
// "accuracy_t_d" ("%5.2f") and, after a full combo, "fc_t_d" = "1" (never removed).
// Nothing for a bot's game, or without a profile or song identifier. The profile
// reaches the disk when the profiles are saved.
void svl_store_game_scores(SVL_GAME *game);

// With a score server set: uploads player slot 0's scrambled score (when above 0 and not
// a bot's) to the song's board, printing "failed to upload score" when no answer came,
// then downloads the board's top ten into *leaderboard (null, after "Failed to download
// leaderboard", when that fails). The logic timer is stopped meanwhile, as both block.
// Without a server *leaderboard is left null and nothing is printed. The caller owns the
// board (kwnet_destroy_leaderboard).
void svl_exchange_game_scores(const SVL_GAME *game, KWNET_LEADERBOARD **leaderboard);
