// A file layer in memory for the MIDI toolkit: a small fixed table of named byte
// buffers. Tests and the fuzz targets feed MIDI bytes through it without touching the
// disk, and the writers' output can be read back. Opening with a mode holding "w"
// creates or empties the named file, "a" appends, any other mode reads an existing
// file from its start; several handles may be open at once. Depends on midi/io.
#pragma once
#include <cstddef>

#include "midi/io.h"

constexpr int MFK_IO_MEMORY_MAX_FILES = 16;  // named buffers held at once

// Installs the memory driver as the current driver; returns 1.
int mfk_io_set_memory_driver();

// The memory driver record (static storage), for callers that install it themselves.
MFK_IO_DRIVER *mfk_io_get_memory_driver();

// Stores a copy of `size` bytes under `name`, replacing an earlier file of that name.
// Returns 1, or 0 when the table is full or memory runs out.
int mfk_io_memory_set_file(const char *name, const void *data, size_t size);

// The bytes stored under `name` and their count, or null when there is no such file.
// The pointer stays valid until that file is replaced, written to or cleared.
const unsigned char *mfk_io_memory_get_file(const char *name, size_t *size);

// Releases every stored file. Handles still open must not be used afterwards.
void mfk_io_memory_clear();
