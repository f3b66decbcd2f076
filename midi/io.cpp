// Byte-level file access for the MIDI toolkit: the current-driver pointer, the
// pass-throughs and the big- and little-endian integer readers and writers.
// Depends on midi/io only.
#include "midi/io.h"

static MFK_IO_DRIVER *mfk_io_current_driver = nullptr;

int mfk_set_io_driver(MFK_IO_DRIVER *driver) {
  mfk_io_current_driver = driver;
  return 1;
}

MFK_IO_DRIVER *mfk_get_io_driver() { return mfk_io_current_driver; }

void *mfk_io_fopen(const char *path, const char *mode) {
  if (!mfk_io_current_driver) return nullptr;
  return mfk_io_current_driver->fopen(path, mode);
}

int mfk_io_fclose(void *handle) {
  if (!mfk_io_current_driver) return 0;
  return mfk_io_current_driver->fclose(handle);
}

int mfk_io_fread(void *handle, void *buffer, int size) {
  if (!mfk_io_current_driver) return 0;
  return mfk_io_current_driver->fread(handle, buffer, size);
}

int mfk_io_fwrite(void *handle, const void *buffer, int size) {
  if (!mfk_io_current_driver) return 0;
  return mfk_io_current_driver->fwrite(handle, buffer, size);
}

int mfk_io_fgetc(void *handle) {
  unsigned char byte = 0;
  if (mfk_io_fread(handle, &byte, 1) <= 0) return -1;
  return byte;
}

// Reads `count` bytes one at a time into a big-endian (or little-endian) value; false
// as soon as one is missing. Unsigned arithmetic keeps the top byte well defined.
static bool read_bytes(void *handle, int count, bool big_endian, unsigned int *value) {
  unsigned int result = 0;
  for (int i = 0; i < count; i++) {
    int byte = mfk_io_fgetc(handle);
    if (byte < 0) return false;
    if (big_endian)
      result = (result << 8) | static_cast<unsigned int>(byte);
    else
      result |= static_cast<unsigned int>(byte) << (8 * i);
  }
  *value = result;
  return true;
}

int mfk_io_mgetw(void *handle) {
  unsigned int value;
  return read_bytes(handle, 2, true, &value) ? static_cast<int>(value) : -1;
}

int mfk_io_mgetl(void *handle) {
  unsigned int value;
  return read_bytes(handle, 4, true, &value) ? static_cast<int>(value) : -1;
}

int mfk_io_igetl(void *handle) {
  unsigned int value;
  return read_bytes(handle, 4, false, &value) ? static_cast<int>(value) : -1;
}

int mfk_io_fputc(int value, void *handle) {
  unsigned char byte = static_cast<unsigned char>(value & 0xFF);
  if (mfk_io_fwrite(handle, &byte, 1) != 1) return -1;
  return byte;
}

// Writes the low `count` bytes of `value`, most significant first.
static int write_big_endian(unsigned int value, int count, void *handle) {
  int last = -1;
  for (int shift = 8 * (count - 1); shift >= 0; shift -= 8) {
    last = mfk_io_fputc(static_cast<int>((value >> shift) & 0xFF), handle);
    if (last < 0) return -1;
  }
  return last;
}

int mfk_io_mputw(int value, void *handle) {
  return write_big_endian(static_cast<unsigned int>(value), 2, handle);
}

int mfk_io_mputl(int value, void *handle) {
  return write_big_endian(static_cast<unsigned int>(value), 4, handle);
}
