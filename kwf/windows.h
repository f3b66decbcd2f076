// Platform services: the window icon, Latin-1 text conversion, opening addresses with the
// desktop's handler, and symbolic-link detection, folder identities and folder listings
// for folder walks. One implementation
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

// A folder open for listing (platform record).
struct KWF_FOLDER;

// Opens the folder at path (links followed) for listing and fills identity. Null when it
// cannot be opened (missing, not a folder, no permission), errno then saying why. Close
// with kwf_close_folder.
KWF_FOLDER *kwf_open_folder(const char *path, KWF_FILE_IDENTITY *identity);

// The name of the folder's next entry ("." and ".." left out) and whether it is a folder
// itself (a link to a folder counts as one), with a folder's identity in *identity (when
// given); null at the end. The file system says what most entries are while listing
// them: only a link, or an entry of a file system that does not say, costs a look of its
// own. The name stays valid until the next call.
const char *kwf_read_folder(KWF_FOLDER *folder, bool *is_folder, KWF_FILE_IDENTITY *identity);

// Opens the folder `name` that kwf_read_folder just gave from `parent`, found from the
// parent rather than by a whole path, with the identity that call gave (null: the
// parent's device). Null when it cannot be opened, errno then saying why. Close with
// kwf_close_folder; the parent may be closed first.
KWF_FOLDER *kwf_open_subfolder(KWF_FOLDER *parent, const char *name, const KWF_FILE_IDENTITY *identity);

// Ends the listing; accepts null.
void kwf_close_folder(KWF_FOLDER *folder);
