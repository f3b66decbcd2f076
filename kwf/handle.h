// Owning handles: a std::unique_ptr that releases its object with the create/destroy
// pair's own destroy function, so no module writes a deleter of its own.
//   KWF_HANDLE<SVL_SONG, svl_destroy_song> song(svl_load_song(path));
// The aliases below name the Allegro objects most modules hold for a moment.
// Depends on Allegro's core header (the aliased types and their destroy functions).
#pragma once

#include <allegro5/allegro.h>

#include "kwf/handle_template.h"  // KWF_HANDLE itself, which needs no Allegro

using KWF_PATH_HANDLE = KWF_HANDLE<ALLEGRO_PATH, al_destroy_path>;
using KWF_CONFIG_HANDLE = KWF_HANDLE<ALLEGRO_CONFIG, al_destroy_config>;
using KWF_FILE_HANDLE = KWF_HANDLE<ALLEGRO_FILE, al_fclose>;
using KWF_FS_ENTRY_HANDLE = KWF_HANDLE<ALLEGRO_FS_ENTRY, al_destroy_fs_entry>;
using KWF_BITMAP_HANDLE = KWF_HANDLE<ALLEGRO_BITMAP, al_destroy_bitmap>;
using KWF_USTR_HANDLE = KWF_HANDLE<ALLEGRO_USTR, al_ustr_free>;
