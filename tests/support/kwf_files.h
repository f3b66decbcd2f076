// Test support for the framework's binary file formats: little-endian integers and the
// framework float encoding as byte strings, to build fixtures and expected files, and a
// test fixture that keeps them as real files in a temporary folder.
#pragma once
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/kwf_canvas.h"

// Two and four bytes, least significant first.
std::string le16(int value);
std::string le32(int32_t value);

// One length byte and the characters of text: how the framework writes a float ("%f").
std::string float_text(const std::string &text);

// A fixed-size header: magic, then zero bytes up to size, with `version` in the last byte.
std::string padded_header(const std::string &magic, int size, int version = 0);

// Files go through real files, as a game's would. Starts Allegro with the add-ons for
// drawing once per suite.
class KwfFileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  // A file name inside the test's folder.
  std::string path(const std::string &name) const;
  // Writes the bytes to "fixture.bin" in the folder; its path.
  std::string write(const std::string &bytes) const;

  TEMP_FOLDER folder;
};
