// Test support for the framework's binary file formats: little-endian integers and the
// framework float encoding as byte strings, to build fixtures and expected files.
#pragma once
#include <cstdint>
#include <string>

// Two and four bytes, least significant first.
std::string le16(int value);
std::string le32(int32_t value);

// One length byte and the characters of text: how the framework writes a float ("%f").
std::string float_text(const std::string &text);

// A fixed-size header: magic, then zero bytes up to size, with `version` in the last byte.
std::string padded_header(const std::string &magic, int size, int version = 0);
