// The MIDI toolkit's file layer on Allegro's files: handles are ALLEGRO_FILE pointers,
// so the game's file interface (real files, or whatever it installs) is honoured.
// Depends on midi/io and Allegro.
#pragma once
#include "midi/io.h"

// The Allegro driver record; filled by mfk_io_set_allegro_driver.
extern MFK_IO_DRIVER mfk_io_allegro_driver;

// Fills mfk_io_allegro_driver with the four operations below and installs it; returns 1.
int mfk_io_set_allegro_driver();

void *mfk_io_fopen_allegro(const char *path, const char *mode);  // al_fopen
int mfk_io_fclose_allegro(void *handle);                         // al_fclose as 1 or 0
int mfk_io_fread_allegro(void *handle, void *buffer, int size);  // al_fread
int mfk_io_fwrite_allegro(void *handle, const void *buffer, int size);  // al_fwrite
