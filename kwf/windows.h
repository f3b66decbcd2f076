// Platform services: the window icon, Latin-1 text conversion, opening addresses with the
// desktop's handler, and symbolic-link detection and folder identities for folder walks. One implementation
// file per system (windows_linux.cpp here).
// Depends on Allegro (display, image add-on) and the framework globals of kwf/kwf.
#pragma once
#include <cstddef>
#include <cstdint>

// Makes the image "data/<name>.png" the icon of the display's window; false when there is
// no display or the image cannot be loaded.
bool kwf_set_windows_icon(const char *name);
// Encodes text, read as Latin-1, as UTF-8 into buffer: at most size - 1 bytes, never a
// partial character, always terminated when size > 0. Returns buffer.
char *kwf_windows_text_to_utf8(const char *text, char *buffer, size_t size);
// Opens the address with the desktop's default handler, the logic timer stopped while
// waiting for it; false when the handler could not be run or reported failure.
bool kwf_open_url(const char *url);
// True when path names a symbolic link (folder walks do not follow them).
bool kwf_is_symbolic_link(const char *path);

// What a folder (or file) is, whichever path reaches it: the same pair for every link
// that leads to it.
struct KWF_FILE_IDENTITY {
  uint64_t device;
  uint64_t inode;
};
// Fills identity for what path names, following symbolic links; false when it cannot
// be examined (missing, no permission).
bool kwf_get_file_identity(const char *path, KWF_FILE_IDENTITY *identity);
