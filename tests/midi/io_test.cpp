// Byte I/O: the integer readers and writers over the memory driver, a driver that
// refuses writes, no driver at all, and the Allegro driver on a real file.
#include <allegro5/allegro.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi/io.h"
#include "midi/io_allegro.h"
#include "midi/io_memory.h"
#include "tests/support/temp_home.h"

namespace {

// Each test starts on the memory driver and ends by clearing every stored file and removing the
// driver, so neither stored files nor the driver choice carry over into the next test, including
// the IoDriver tests that set their own driver.
struct MemoryDriver : ::testing::Test {
  void SetUp() override { mfk_io_set_memory_driver(); }
  void TearDown() override {
    mfk_io_memory_clear();
    mfk_set_io_driver(nullptr);
  }
  // Stores the bytes under the name "f" and opens that name for reading. A later call replaces the
  // earlier "f", so loops can reuse the one name. Gives null if the open is refused.
  void *open(const std::string &bytes) {
    mfk_io_memory_set_file("f", bytes.data(), bytes.size());
    return mfk_io_fopen("f", "rb");
  }
  std::string contents(const char *name) {
    size_t size = 0;
    const unsigned char *data = mfk_io_memory_get_file(name, &size);
    return data ? std::string(reinterpret_cast<const char *>(data), size) : "<none>";
  }
};

using Reader = int (*)(void *);
struct READ_CASE {
  const char *what;
  std::string bytes;
  Reader read;
  int expected;
};

TEST_F(MemoryDriver, ReadersGiveBigAndLittleEndianValuesAndMinusOneWhenShort) {
  const std::string sample("\x12\x34\x56\x78", 4);
  // Big-endian readers take the first byte as the most significant, so 12 34 gives 0x1234, while
  // igetl reverses the order and gives 0x78563412. A reader that runs out of bytes returns -1, so
  // a full 16-bit read of FF FF must still give 65535. mgetl with the top bit set returns the int
  // whose bit pattern is 0x80000001.
  const std::vector<READ_CASE> cases = {
      {"mgetw", sample, mfk_io_mgetw, 0x1234},
      {"mgetl", sample, mfk_io_mgetl, 0x12345678},
      {"igetl", sample, mfk_io_igetl, 0x78563412},
      {"fgetc", sample, mfk_io_fgetc, 0x12},
      {"fgetc of an empty file", "", mfk_io_fgetc, -1},
      {"mgetw of FF FF", "\xFF\xFF", mfk_io_mgetw, 65535},
      {"mgetw of one byte", "\x01", mfk_io_mgetw, -1},
      {"mgetl of three bytes", "\x01\x02\x03", mfk_io_mgetl, -1},
      {"igetl of three bytes", "\x01\x02\x03", mfk_io_igetl, -1},
      {"mgetl with the top bit set", std::string("\x80\x00\x00\x01", 4), mfk_io_mgetl,
       static_cast<int>(0x80000001u)},
  };
  for (const READ_CASE &c : cases) {
    void *handle = open(c.bytes);
    ASSERT_NE(handle, nullptr) << c.what;
    EXPECT_EQ(c.read(handle), c.expected) << c.what;
    mfk_io_fclose(handle);
  }
}

// A four-byte read of a three-byte file fails, yet the three bytes it found stay consumed, so the
// next fgetc is already at end of file.
TEST_F(MemoryDriver, ShortReadConsumesTheBytesItFound) {
  void *handle = open("\x01\x02\x03");
  EXPECT_EQ(mfk_io_mgetl(handle), -1);
  EXPECT_EQ(mfk_io_fgetc(handle), -1) << "the failed read must leave the file at its end";
  mfk_io_fclose(handle);
}

using Writer = int (*)(int, void *);
struct WRITE_CASE {
  const char *what;
  Writer write;
  int value;
  std::string bytes;
  int result;
};

// fputc keeps only the low 8 bits, so 0x1FF writes FF and returns 0xFF. mputl of -1 writes four FF
// bytes and returns the last one.
TEST_F(MemoryDriver, WritersPutBytesMostSignificantFirstAndReturnTheLast) {
  const std::vector<WRITE_CASE> cases = {
      {"fputc keeps the low byte", mfk_io_fputc, 0x1FF, "\xFF", 0xFF},
      {"mputw", mfk_io_mputw, 0x1234, "\x12\x34", 0x34},
      {"mputl", mfk_io_mputl, 0x12345678, "\x12\x34\x56\x78", 0x78},
      {"mputl of -1", mfk_io_mputl, -1, "\xFF\xFF\xFF\xFF", 0xFF},
  };
  for (const WRITE_CASE &c : cases) {
    // Each round opens "out" with "wb", and the check after close expects only this case's bytes,
    // so "wb" must start the stored file empty.
    void *handle = mfk_io_fopen("out", "wb");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(c.write(c.value, handle), c.result) << c.what;
    mfk_io_fclose(handle);
    EXPECT_EQ(contents("out"), c.bytes) << c.what;
  }
}

// Opening with "ab" must keep the six bytes already written and add one after them. The final -1
// shows the file ends right after the appended byte.
TEST_F(MemoryDriver, WrittenBytesReadBackAndAppendKeepsEarlierOnes) {
  void *out = mfk_io_fopen("round", "wb");
  mfk_io_mputl(0x4D546864, out);
  mfk_io_mputw(6, out);
  mfk_io_fclose(out);
  out = mfk_io_fopen("round", "ab");
  mfk_io_fputc(0x7F, out);
  mfk_io_fclose(out);
  void *in = mfk_io_fopen("round", "rb");
  EXPECT_EQ(mfk_io_mgetl(in), 0x4D546864);
  EXPECT_EQ(mfk_io_mgetw(in), 6);
  EXPECT_EQ(mfk_io_fgetc(in), 0x7F);
  EXPECT_EQ(mfk_io_fgetc(in), -1);
  mfk_io_fclose(in);
}

// The table holds MFK_IO_MEMORY_MAX_FILES names. Once it is full, a new name is refused both by
// set_file (0) and by opening for write, while an existing name is replaced in its own slot.
TEST_F(MemoryDriver, UnknownFileAndFullTableAreRefused) {
  EXPECT_EQ(mfk_io_fopen("missing", "rb"), nullptr);
  for (int i = 0; i < MFK_IO_MEMORY_MAX_FILES; i++)
    ASSERT_EQ(mfk_io_memory_set_file(std::to_string(i).c_str(), "x", 1), 1);
  EXPECT_EQ(mfk_io_memory_set_file("one more", "x", 1), 0);
  EXPECT_EQ(mfk_io_fopen("one more", "wb"), nullptr);
  EXPECT_EQ(mfk_io_memory_set_file("3", "yz", 2), 1) << "replacing a file needs no new slot";
  EXPECT_EQ(contents("3"), "yz");
}

// A driver whose writes succeed a fixed number of times, counting every attempt.
int write_calls = 0;
// fake_write succeeds this many times; every later call returns 0.
int writes_allowed = 0;
// The handle given back is the counter's address. The writers only pass it back to the driver, so
// any non-null pointer would do.
void *fake_open(const char *, const char *) { return &write_calls; }
int fake_close(void *) { return 1; }
int fake_read(void *, void *, int) { return 0; }
int fake_write(void *, const void *, int size) {
  write_calls++;
  // Success reports the full size. A count of 0 is how the failure reaches the writers.
  return write_calls <= writes_allowed ? size : 0;
}

// For each allowance from 0 to 3, the four-byte write returns -1 and makes exactly allowed + 1
// attempts: the allowed successes, then the one failure, after which it stops.
TEST(IoDriver, WritersStopAtTheFirstFailedByte) {
  MFK_IO_DRIVER failing = {fake_open, fake_close, fake_read, fake_write};
  mfk_set_io_driver(&failing);
  // The getter returns the very pointer that was set, so the local struct must outlive its use. It
  // is reset to null before the test returns.
  EXPECT_EQ(mfk_get_io_driver(), &failing);
  for (int allowed : {0, 1, 2, 3}) {
    write_calls = 0;
    writes_allowed = allowed;
    EXPECT_EQ(mfk_io_mputl(0x12345678, &write_calls), -1) << allowed;
    EXPECT_EQ(write_calls, allowed + 1) << "later bytes must not be attempted";
  }
  write_calls = 0;
  writes_allowed = 0;
  EXPECT_EQ(mfk_io_fputc(7, &write_calls), -1);
  mfk_set_io_driver(nullptr);
}

// With no driver, every call returns its failure value, even when given a null handle: null for
// open, 0 for read, write and close, and -1 for the byte readers and writers.
TEST(IoDriver, WithoutADriverEverythingFailsQuietly) {
  mfk_set_io_driver(nullptr);
  EXPECT_EQ(mfk_get_io_driver(), nullptr);
  EXPECT_EQ(mfk_io_fopen("anything", "rb"), nullptr);
  char buffer[4];
  EXPECT_EQ(mfk_io_fread(nullptr, buffer, 4), 0);
  EXPECT_EQ(mfk_io_fwrite(nullptr, buffer, 4), 0);
  EXPECT_EQ(mfk_io_fgetc(nullptr), -1);
  EXPECT_EQ(mfk_io_mgetl(nullptr), -1);
  EXPECT_EQ(mfk_io_fputc(1, nullptr), -1);
  EXPECT_EQ(mfk_io_fclose(nullptr), 0);
}

// TEMP_HOME supplies a scratch directory. al_init must succeed before the Allegro driver can be
// selected.
TEST(IoDriver, AllegroDriverReadsAndWritesRealFiles) {
  TEMP_HOME home;
  ASSERT_TRUE(al_init());
  EXPECT_EQ(mfk_io_set_allegro_driver(), 1);
  EXPECT_EQ(mfk_get_io_driver(), &mfk_io_allegro_driver);
  std::string path = home.path + "/bytes.bin";
  void *out = mfk_io_fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(mfk_io_mputl(0x12345678, out), 0x78);
  EXPECT_EQ(mfk_io_fclose(out), 1);
  // read_test_file reads the file without the driver, which shows that the four bytes reached disk
  // most significant first.
  EXPECT_EQ(read_test_file(path), std::string("\x12\x34\x56\x78"));

  void *in = mfk_io_fopen(path.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  // The same four bytes read little-endian give the reversed value, and then end of file.
  EXPECT_EQ(mfk_io_igetl(in), 0x78563412);
  EXPECT_EQ(mfk_io_fgetc(in), -1);
  EXPECT_EQ(mfk_io_fclose(in), 1);
  EXPECT_EQ(mfk_io_fopen((home.path + "/missing.bin").c_str(), "rb"), nullptr);
  mfk_set_io_driver(nullptr);
}

}  // namespace
