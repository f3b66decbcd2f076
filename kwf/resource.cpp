// The resource manager: a table of loaders, and a table of loaded objects with how they
// were loaded and which caller variable holds them, for unloading and reloading all of
// them when the display loses its graphics.
// Depends on Allegro (image, font and TrueType add-ons, file interfaces) and
// kwf/file_utils (embedded images).
#include "kwf/resource.h"

#include <allegro5/allegro_font.h>
#include <allegro5/allegro_ttf.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "kwf/file_utils.h"

namespace {

// Reads one bitmap from an open file: a raw PNG or an embedded, length-prefixed image.
ALLEGRO_BITMAP *read_bitmap(ALLEGRO_FILE *file, int option) {
  // A non-zero option reads a PNG at the file's position; zero reads the framework's embedded
  // format through kwf_load_bitmap_f.
  return option ? al_load_bitmap_f(file, ".png") : kwf_load_bitmap_f(file);
}

// An open file takes precedence over path. With offset 0 the whole file loads by path, and Allegro
// picks the format from its extension. Otherwise the file is opened, moved to offset and read by
// read_bitmap. The flags argument is ignored.
void *load_bitmap(ALLEGRO_FILE *file, const char *path, int option, int, int offset) {
  if (file) return read_bitmap(file, option);
  if (!path) return nullptr;
  if (offset == 0) return al_load_bitmap(path);
  ALLEGRO_FILE *opened = al_fopen(path, "rb");
  if (!opened) return nullptr;
  // A failed seek gives null, and the file is still closed below.
  ALLEGRO_BITMAP *bitmap = al_fseek(opened, offset, ALLEGRO_SEEK_SET) ? read_bitmap(opened, option)
                                                                      : nullptr;
  al_fclose(opened);
  return bitmap;
}

void destroy_bitmap(void *object) { al_destroy_bitmap(static_cast<ALLEGRO_BITMAP *>(object)); }

// Fonts are only loaded by path, so a non-null file always gives null; kwf_load_resource_f
// therefore never loads type 1. The option is the size and flags are the font flags.
void *load_ttf_font(ALLEGRO_FILE *file, const char *path, int option, int flags, int offset) {
  if (file || !path) return nullptr;
  if (offset == 0) return al_load_ttf_font(path, option, flags);
  ALLEGRO_FILE *opened = al_fopen(path, "rb");
  if (!opened) return nullptr;
  // The file is closed here because the font has not yet taken ownership of it.
  if (!al_fseek(opened, offset, ALLEGRO_SEEK_SET)) {
    al_fclose(opened);
    return nullptr;
  }
  // The font reads its glyphs lazily and closes the file itself, also when it fails.
  return al_load_ttf_font_f(opened, path, option, flags);
}

void destroy_allegro_font(void *object) { al_destroy_font(static_cast<ALLEGRO_FONT *>(object)); }

// A type registered with a null load counts as having no loader.
bool has_loader(int type) {
  return type >= 0 && type < KWF_MAX_RESOURCE_HANDLERS && kwf_resource_handler[type].load;
}

// Runs a loader without preserved textures: the manager rebuilds what the platform drops.
void *run_loader(int type, ALLEGRO_FILE *file, const char *path, int option, int flags,
                 int offset) {
  // The previous flags are restored afterwards, so only the loader's own bitmaps get
  // ALLEGRO_NO_PRESERVE_TEXTURE and the caller's new-bitmap flags are unchanged.
  int old_flags = al_get_new_bitmap_flags();
  al_set_new_bitmap_flags(old_flags | ALLEGRO_NO_PRESERVE_TEXTURE);
  void *object = kwf_resource_handler[type].load(file, path, option, flags, offset);
  al_set_new_bitmap_flags(old_flags);
  return object;
}

// When the table already holds 1024 entries or calloc fails, the object stays in *slot without an
// entry, so find_entry never finds it and reloads skip it.
void record(void **slot, int type, const char *path, int option, int flags, int offset) {
  if (kwf_resources >= KWF_MAX_RESOURCES) return;
  auto *entry = static_cast<KWF_RESOURCE *>(calloc(1, sizeof(KWF_RESOURCE)));
  if (!entry) return;
  entry->type = type;
  strcpy(entry->path, path);  // length checked by the callers
  entry->offset = offset;
  entry->option = option;
  entry->flags = flags;
  // Kept so that a reload reads the path through the same file interface as the first load.
  entry->file_interface = al_get_new_file_interface();
  entry->slot = slot;
  kwf_resource[kwf_resources++] = entry;
}

// Matches the current value of each caller variable, in load order. After kwf_unload_resources
// every variable is null, so an old pointer gives -1.
int find_entry(const void *object) {
  if (!object) return -1;
  for (int i = 0; i < kwf_resources; i++)
    if (*kwf_resource[i]->slot == object) return i;
  return -1;
}

// A variable that is already null is skipped, so unloading twice never destroys twice.
void destroy_held_object(KWF_RESOURCE *entry) {
  if (!*entry->slot) return;
  KWF_RESOURCE_DESTROY_PROC destroy = kwf_resource_handler[entry->type].destroy;
  if (destroy) destroy(*entry->slot);
  *entry->slot = nullptr;
}

// A longer path would be stored cut short and reload some other file.
bool path_fits(const char *path) { return path && strlen(path) < KWF_RESOURCE_PATH_SIZE; }

}  // namespace

KWF_RESOURCE *kwf_resource[KWF_MAX_RESOURCES];
int kwf_resources = 0;
KWF_RESOURCE_HANDLER kwf_resource_handler[KWF_MAX_RESOURCE_HANDLERS] = {
    {load_bitmap, destroy_bitmap},
    {load_ttf_font, destroy_allegro_font},
};

// Whatever *slot held before is overwritten, not destroyed. An over-long path leaves *slot null
// and records nothing.
void *kwf_load_resource(void **slot, int type, const char *path, int option, int flags,
                        int offset) {
  if (!slot) return nullptr;
  if (!has_loader(type)) return *slot;
  *slot = path_fits(path) ? run_loader(type, nullptr, path, option, flags, offset) : nullptr;
  if (*slot) record(slot, type, path, option, flags, offset);
  return *slot;
}

void *kwf_load_resource_f(void **slot, int type, ALLEGRO_FILE *file, const char *path,
                          int option, int flags) {
  if (!slot) return nullptr;
  if (!has_loader(type)) return *slot;
  // The offset is stored as an int, so a position of 3,000,000,000 is rejected just like a failed
  // al_ftell.
  int64_t position = file ? al_ftell(file) : -1;
  if (!file || position < 0 || position > INT_MAX || !path_fits(path)) {
    *slot = nullptr;
    return nullptr;
  }
  // This position is what reloads seek to after reopening path; the caller's file itself is never
  // recorded.
  int offset = static_cast<int>(position);
  *slot = run_loader(type, file, path, option, flags, offset);
  if (*slot) record(slot, type, path, option, flags, offset);
  return *slot;
}

int kwf_unload_resource(void *object) {
  int index = find_entry(object);
  if (index >= 0) destroy_held_object(kwf_resource[index]);
  return index;
}

bool kwf_destroy_resource(void *object) {
  int index = kwf_unload_resource(object);
  if (index < 0) return false;
  kwf_remove_resource(index);
  return true;
}

// Shifting keeps load order and leaves no gaps. The freed last cell is nulled.
void kwf_remove_resource(int index) {
  if (index < 0 || index >= kwf_resources) return;
  free(kwf_resource[index]);
  for (int i = index + 1; i < kwf_resources; i++) kwf_resource[i - 1] = kwf_resource[i];
  kwf_resource[--kwf_resources] = nullptr;
}

void kwf_unload_resources(void) {
  for (int i = 0; i < kwf_resources; i++) destroy_held_object(kwf_resource[i]);
}

// Each variable is assigned without destroying what it holds; only a preceding
// kwf_unload_resources destroys the old objects. Entries whose type has lost its loader keep their
// variable untouched.
void kwf_reload_resources(void) {
  const ALLEGRO_FILE_INTERFACE *previous = al_get_new_file_interface();
  for (int i = 0; i < kwf_resources; i++) {
    KWF_RESOURCE *entry = kwf_resource[i];
    if (!has_loader(entry->type)) continue;
    al_set_new_file_interface(entry->file_interface);
    *entry->slot = run_loader(entry->type, nullptr, entry->path, entry->option, entry->flags,
                              entry->offset);
  }
  al_set_new_file_interface(previous);
}

// The clone loads the entry's path and offset again with the same option, flags and file
// interface, so a resource first read from an open file is cloned from path.
void *kwf_clone_resource(void **slot, void *object) {
  if (!slot) return nullptr;
  int index = find_entry(object);
  if (index < 0) return *slot;
  const KWF_RESOURCE *entry = kwf_resource[index];
  const ALLEGRO_FILE_INTERFACE *previous = al_get_new_file_interface();
  al_set_new_file_interface(entry->file_interface);
  void *clone = kwf_load_resource(slot, entry->type, entry->path, entry->option, entry->flags,
                                  entry->offset);
  al_set_new_file_interface(previous);
  return clone;
}

// The new handler also serves later reloads and unloads of entries already recorded with this
// type.
bool kwf_register_resource_handler(int type, KWF_RESOURCE_LOAD_PROC load,
                                   KWF_RESOURCE_DESTROY_PROC destroy) {
  if (type < 0 || type >= KWF_MAX_RESOURCE_HANDLERS) return false;
  kwf_resource_handler[type] = {load, destroy};
  return true;
}
