// The resource manager: loads bitmaps and fonts through a table of loaders and remembers
// how each was loaded and which caller variable holds it, so that all of them can be
// destroyed when the display loses its graphics and loaded again into the same variables.
// Depends on Allegro (image, font and TrueType add-ons, file interfaces) and kwf/file_utils
// (embedded images). The font types 2 to 4 are served by the framework's font loaders,
// which install themselves with kwf_register_resource_handler.
#pragma once
#include <allegro5/allegro.h>

constexpr int KWF_MAX_RESOURCES = 1024;
constexpr int KWF_MAX_RESOURCE_HANDLERS = 16;
constexpr int KWF_RESOURCE_PATH_SIZE = 256;

// Handler types: 0 and 1 are filled at start, 2 to 4 by the font loaders.
constexpr int KWF_RESOURCE_TYPE_BITMAP = 0;          // option non-zero: raw PNG in a file
constexpr int KWF_RESOURCE_TYPE_TTF_FONT = 1;        // option: size, flags: font flags
constexpr int KWF_RESOURCE_TYPE_BITMAP_FONT = 2;     // option non-zero: framework glyph image
constexpr int KWF_RESOURCE_TYPE_GENERATED_FONT = 3;  // framework font generated from a file
constexpr int KWF_RESOURCE_TYPE_FONT_FILE = 4;       // framework font file

// Loads one object: from the open file at its position when file is non-null, else from
// path (at offset when non-zero). Returns null on failure.
typedef void *(*KWF_RESOURCE_LOAD_PROC)(ALLEGRO_FILE *file, const char *path, int option,
                                        int flags, int offset);
typedef void (*KWF_RESOURCE_DESTROY_PROC)(void *object);

struct KWF_RESOURCE_HANDLER {
  KWF_RESOURCE_LOAD_PROC load;
  KWF_RESOURCE_DESTROY_PROC destroy;
};

// One loaded resource and how to load it again.
struct KWF_RESOURCE {
  int type;                                     // index into the handler table
  char path[KWF_RESOURCE_PATH_SIZE];            // file it was loaded from
  int offset;                                   // byte offset inside that file (0: whole file)
  int option;                                   // first loader argument
  int flags;                                    // second loader argument
  const ALLEGRO_FILE_INTERFACE *file_interface; // file interface current at load time
  void **slot;                                  // the caller's variable holding the object
};

// Entries in load order without gaps, and the handler table.
extern KWF_RESOURCE *kwf_resource[KWF_MAX_RESOURCES];
extern int kwf_resources;
extern KWF_RESOURCE_HANDLER kwf_resource_handler[KWF_MAX_RESOURCE_HANDLERS];

// Loads path with the type's loader into *slot and records it. Returns the object; null
// when loading failed (nothing recorded) or the path is longer than 255 characters;
// *slot unchanged (and returned) when the type has no loader. The object belongs to the
// manager: release it with kwf_destroy_resource.
void *kwf_load_resource(void **slot, int type, const char *path, int option, int flags,
                        int offset);
// As kwf_load_resource, reading from an already open file at its current position, which
// is recorded as the offset into path for reloads. The file stays open.
void *kwf_load_resource_f(void **slot, int type, ALLEGRO_FILE *file, const char *path,
                          int option, int flags);
// Destroys the object and nulls its variable, keeping the entry; its index or -1 when no
// entry's variable holds it.
int kwf_unload_resource(void *object);
// Unloads the object and removes its entry; false (nothing destroyed) when not managed.
bool kwf_destroy_resource(void *object);
// Frees entry index and closes the gap; the object itself is not destroyed.
void kwf_remove_resource(int index);
// Destroys every held object and nulls the variables; entries remain.
void kwf_unload_resources(void);
// Loads every entry again into its variable; a failed load leaves null there.
void kwf_reload_resources(void);
// A second, independent load of the object's entry into *slot with its own entry; the
// new object, or *slot unchanged when the object is not managed.
void *kwf_clone_resource(void **slot, void *object);
// Installs or replaces the handler of a type (0 to 15); false for a type out of range.
bool kwf_register_resource_handler(int type, KWF_RESOURCE_LOAD_PROC load,
                                   KWF_RESOURCE_DESTROY_PROC destroy);
