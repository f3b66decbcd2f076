// Test support: byte strings for the framework's binary file formats, and real files of them.
#include "tests/support/kwf_files.h"

#include "tests/support/temp_home.h"

// Only the low 16 bits are kept, least significant byte first. For example, 0x1234 gives 0x34 then
// 0x12, and -1 gives two 0xFF bytes.
std::string le16(int value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

// The cast to unsigned keeps the two's-complement bits, so -2 gives FE FF FF FF.
std::string le32(int32_t value) {
  uint32_t bits = static_cast<uint32_t>(value);
  std::string bytes;
  for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((bits >> shift) & 0xFF);
  return bytes;
}

// For example, "1.500000" gives the byte 8 followed by its eight characters.
std::string float_text(const std::string &text) {
  return std::string(1, static_cast<char>(text.size())) + text;
}

// resize pads with zeros or cuts a longer magic short, and the version then overwrites the last
// byte. For example, "ABC", 8, 2 gives A B C 0 0 0 0 2.
std::string padded_header(const std::string &magic, int size, int version) {
  std::string header = magic;
  header.resize(static_cast<size_t>(size), '\0');
  header.back() = static_cast<char>(version);
  return header;
}

void KwfFileTest::SetUpTestSuite() { ASSERT_TRUE(start_allegro_for_drawing()); }

std::string KwfFileTest::path(const std::string &name) const { return folder.path + "/" + name; }

// Each call writes the same name, so a second call in one test replaces the first fixture.
std::string KwfFileTest::write(const std::string &bytes) const {
  std::string file = path("fixture.bin");
  EXPECT_TRUE(write_test_file(file, bytes));
  return file;
}
