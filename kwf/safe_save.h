// KWF safe saves: every file the game keeps (settings, profiles, the song cache) is
// either the old version or the new one, complete, whatever happens while it is saved
// (a crash, a kill, a full disk). The new contents go to a temporary file beside the old
// one, are flushed to the disk and then take the old file's place in one rename.
// One implementation file per system (safe_save_linux.cpp here).
// Depends on Allegro 5 (configuration files written onto an open file).
#pragma once

#include <cstddef>

#include <allegro5/allegro.h>

// Saves config to filename in Allegro's configuration format, replacing the old file
// only once the new one is whole on disk; a symbolic link keeps pointing at the saved
// file. On any failure the old file is left as it was, the temporary file is removed,
// one line naming the file is printed on standard output, and false is returned.
bool kwf_save_config_file(const char *filename, const ALLEGRO_CONFIG *config);

// Saves `size` bytes to filename the same way, with the same failure handling.
bool kwf_save_file(const char *filename, const void *bytes, size_t size);
