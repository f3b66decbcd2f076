// Byte-level file access for the MIDI toolkit. Every read and write goes through one
// installed table of four operations, so the toolkit runs on any file layer
// (Allegro files in the game, memory buffers in tests). Depends on nothing.
#pragma once

// The file layer: four operations on opaque handles. The installer owns the record,
// which must outlive its use.
struct MFK_IO_DRIVER {
  void *(*fopen)(const char *path, const char *mode);      // null when it cannot open
  int (*fclose)(void *handle);                             // non-zero on success
  int (*fread)(void *handle, void *buffer, int size);      // bytes read; 0 or less at end
  int (*fwrite)(void *handle, const void *buffer, int size);  // bytes written
};

// Makes `driver` the current driver (null uninstalls it); always returns 1.
int mfk_set_io_driver(MFK_IO_DRIVER *driver);
// The current driver, or null when none is installed.
MFK_IO_DRIVER *mfk_get_io_driver();

// Pass-throughs to the current driver. With no driver installed they fail quietly:
// fopen gives null, the others 0.
void *mfk_io_fopen(const char *path, const char *mode);
int mfk_io_fclose(void *handle);
int mfk_io_fread(void *handle, void *buffer, int size);
int mfk_io_fwrite(void *handle, const void *buffer, int size);

// Readers, one byte per driver call in file order. Each returns -1 when a byte is
// missing (bytes already consumed stay consumed); -1 is also a legal 32-bit value.
int mfk_io_fgetc(void *handle);  // one byte, 0..255
int mfk_io_mgetw(void *handle);  // 16 bits, most significant byte first, 0..65535
int mfk_io_mgetl(void *handle);  // 32 bits, most significant byte first
int mfk_io_igetl(void *handle);  // 32 bits, least significant byte first

// Writers, one byte per driver call. They return the last byte written (the low 8 bits
// of `value`), or -1 at the first byte that fails; later bytes are not attempted.
int mfk_io_fputc(int value, void *handle);  // the low 8 bits
int mfk_io_mputw(int value, void *handle);  // bits 15..8, then 7..0
int mfk_io_mputl(int value, void *handle);  // bits 31..24, 23..16, 15..8, 7..0
