// The MIDI toolkit's file layer on Allegro's files (ALLEGRO_FILE handles).
// Depends on midi/io and the Allegro core.
#include "midi/io_allegro.h"

#include <allegro5/allegro.h>

// Zero-filled as a global until mfk_io_set_allegro_driver stores the four operations below;
// installing it before that call would leave null function pointers.
MFK_IO_DRIVER mfk_io_allegro_driver;

void *mfk_io_fopen_allegro(const char *path, const char *mode) {
  return al_fopen(path, mode);
}

int mfk_io_fclose_allegro(void *handle) {
  // al_fclose's bool becomes the 1 or 0 the driver table expects, where non-zero means success.
  return al_fclose(static_cast<ALLEGRO_FILE *>(handle)) ? 1 : 0;
}

int mfk_io_fread_allegro(void *handle, void *buffer, int size) {
  // Sizes of 0 or less return 0 before the cast, which would turn a negative int into a huge
  // size_t count.
  if (size <= 0) return 0;
  return static_cast<int>(al_fread(static_cast<ALLEGRO_FILE *>(handle), buffer,
                                   static_cast<size_t>(size)));
}

int mfk_io_fwrite_allegro(void *handle, const void *buffer, int size) {
  if (size <= 0) return 0;
  return static_cast<int>(al_fwrite(static_cast<ALLEGRO_FILE *>(handle), buffer,
                                    static_cast<size_t>(size)));
}

int mfk_io_set_allegro_driver() {
  mfk_io_allegro_driver.fopen = mfk_io_fopen_allegro;
  mfk_io_allegro_driver.fclose = mfk_io_fclose_allegro;
  mfk_io_allegro_driver.fread = mfk_io_fread_allegro;
  mfk_io_allegro_driver.fwrite = mfk_io_fwrite_allegro;
  return mfk_set_io_driver(&mfk_io_allegro_driver);
}
