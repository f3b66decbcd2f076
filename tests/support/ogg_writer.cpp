// Test support: a mono sine tone encoded as Ogg Vorbis in memory, through the same
// encoder the demo songs use.
#include "tests/support/ogg_writer.h"

#include <cmath>
#include <vector>

#include "tools/demo_songs/vorbis_writer.h"

namespace {

// Lowest quality: the tests need valid files, not good sound, and it encodes fastest.
constexpr float QUALITY = -0.1f;

}  // namespace

std::string make_test_ogg(double seconds, double tone_hz, int sample_rate) {
  std::vector<float> samples(static_cast<size_t>(std::lround(seconds * sample_rate)));
  const double step = 2.0 * M_PI * tone_hz / sample_rate;
  for (size_t i = 0; i < samples.size(); i++)
    samples[i] = 0.25f * static_cast<float>(std::sin(step * static_cast<double>(i)));
  return encode_vorbis(samples, sample_rate, QUALITY);
}
