// Test support: a mono sine tone encoded as Ogg Vorbis in memory, through the same
// encoder the demo songs use; Ogg pages patched as a damaged file would be.
#include "tests/support/ogg_writer.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/demo_songs/vorbis_writer.h"

namespace {

// Lowest quality: the tests need valid files, not good sound, and it encodes fastest.
constexpr float QUALITY = -0.1f;

constexpr size_t PAGE_HEADER_SIZE = 27;  // up to and including the segment count
constexpr size_t GRANULE_AT = 6;         // 64-bit little-endian
constexpr size_t CHECKSUM_AT = 22;       // 32-bit little-endian
constexpr size_t SEGMENT_COUNT_AT = 26;
constexpr uint32_t CHECKSUM_POLYNOMIAL = 0x04C11DB7;

// The Ogg page checksum: CRC-32 with the polynomial above, no reflection, starting at 0,
// over the whole page with its checksum field zeroed.
uint32_t page_checksum(const std::string &page) {
  uint32_t crc = 0;
  for (unsigned char byte : page) {
    crc ^= static_cast<uint32_t>(byte) << 24;
    for (int bit = 0; bit < 8; bit++) crc = (crc & 0x80000000u) ? (crc << 1) ^ CHECKSUM_POLYNOMIAL : crc << 1;
  }
  return crc;
}

}  // namespace

std::string make_test_ogg(double seconds, double tone_hz, int sample_rate) {
  std::vector<float> samples(static_cast<size_t>(std::lround(seconds * sample_rate)));
  const double step = 2.0 * M_PI * tone_hz / sample_rate;
  for (size_t i = 0; i < samples.size(); i++)
    samples[i] = 0.25f * static_cast<float>(std::sin(step * static_cast<double>(i)));
  return encode_vorbis(samples, sample_rate, QUALITY);
}

std::string ogg_with_last_granule(const std::string &ogg, int64_t granule) {
  size_t last = std::string::npos;
  size_t size = 0;
  for (size_t at = 0; at < ogg.size(); at += size) {
    if (ogg.compare(at, 4, "OggS") != 0 || at + PAGE_HEADER_SIZE > ogg.size()) return "";
    size_t segments = static_cast<unsigned char>(ogg[at + SEGMENT_COUNT_AT]);
    if (at + PAGE_HEADER_SIZE + segments > ogg.size()) return "";
    size = PAGE_HEADER_SIZE + segments;
    for (size_t i = 0; i < segments; i++) size += static_cast<unsigned char>(ogg[at + PAGE_HEADER_SIZE + i]);
    if (at + size > ogg.size()) return "";
    last = at;
  }
  if (last == std::string::npos) return "";
  std::string patched = ogg;
  auto value = static_cast<uint64_t>(granule);
  for (int i = 0; i < 8; i++) patched[last + GRANULE_AT + i] = static_cast<char>(value >> (8 * i));
  for (int i = 0; i < 4; i++) patched[last + CHECKSUM_AT + i] = 0;
  uint32_t crc = page_checksum(patched.substr(last, size));
  for (int i = 0; i < 4; i++) patched[last + CHECKSUM_AT + i] = static_cast<char>(crc >> (8 * i));
  return patched;
}
