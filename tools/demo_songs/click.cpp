// Demo-song composer: the click and the WAV writer it is saved with.
// Depends on nothing but the standard library.
#include "tools/demo_songs/click.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double TONE_HZ = 3000.0;
constexpr double DECAY_SECONDS = 0.005;  // time constant of the fall
constexpr float PEAK = 0.8f;

void put_u32(std::string &out, uint32_t value) {
  for (int i = 0; i < 4; i++) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
void put_u16(std::string &out, uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

}  // namespace

std::vector<float> render_click() {
  std::vector<float> out(static_cast<size_t>(CLICK_SECONDS * CLICK_SAMPLE_RATE));
  for (size_t i = 0; i < out.size(); i++) {
    double t = static_cast<double>(i) / CLICK_SAMPLE_RATE;
    // Cosines start at their peak: the first sample is already at full strength.
    double tone = 0.7 * std::cos(2 * PI * TONE_HZ * t) + 0.3 * std::cos(2 * PI * TONE_HZ / 2 * t);
    out[i] = static_cast<float>(PEAK * tone * std::exp(-t / DECAY_SECONDS));
  }
  return out;
}

bool write_wav(const char *path, const std::vector<float> &samples, int sample_rate) {
  constexpr uint16_t BYTES_PER_SAMPLE = 2;
  uint32_t data_bytes = static_cast<uint32_t>(samples.size() * BYTES_PER_SAMPLE);
  std::string out = "RIFF";
  put_u32(out, 36 + data_bytes);
  out += "WAVEfmt ";
  put_u32(out, 16);  // the size of a plain PCM format block
  put_u16(out, 1);   // PCM
  put_u16(out, 1);   // mono
  put_u32(out, static_cast<uint32_t>(sample_rate));
  put_u32(out, static_cast<uint32_t>(sample_rate) * BYTES_PER_SAMPLE);
  put_u16(out, BYTES_PER_SAMPLE);
  put_u16(out, 8 * BYTES_PER_SAMPLE);
  out += "data";
  put_u32(out, data_bytes);
  for (float sample : samples) {
    auto value = static_cast<int16_t>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
    put_u16(out, static_cast<uint16_t>(value));
  }
  std::ofstream file(path, std::ios::binary);
  file << out;
  return static_cast<bool>(file);
}
