// The song selection screens: the scrolling song list with its filter, and the track and
// difficulty menus that lead into a game. (Interface only until the screens land.)
#pragma once

struct SVL_INSTANCE;

void svl_state_song_list_initialize(SVL_INSTANCE *instance);
void svl_state_song_list_song_select_logic(SVL_INSTANCE *instance);
void svl_state_song_list_song_select_render(SVL_INSTANCE *instance);
void svl_state_song_list_track_select_logic(SVL_INSTANCE *instance);
void svl_state_song_list_track_select_render(SVL_INSTANCE *instance);
void svl_state_song_list_difficulty_select_logic(SVL_INSTANCE *instance);
void svl_state_song_list_difficulty_select_render(SVL_INSTANCE *instance);
