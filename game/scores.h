// The scores of a finished game: what the profile keeps of it (the best score, the last
// rating and accuracy, the full combo) under the song's identifier.
// Depends on the game record (game/state_game), profiles and score scrambling.
#pragma once

struct SVL_GAME;

// Writes, into the section `song_id` of player slot 0's profile, with t = track and
// d = difficulty: "high_score_t_d" (scrambled) only when the score beats `high_score`
// (which then takes the score), "platinum_t_d", "accuracy_t_d" ("%5.2f") and, after a
// full combo, "fc_t_d" = "1" (never removed). Nothing for a bot's game, or without a
// profile or song identifier. The profile reaches the disk when the profiles are saved.
void svl_store_game_scores(SVL_GAME *game);
