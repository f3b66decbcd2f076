// Demo-song composer: encodes mono samples as an Ogg Vorbis file (libvorbisenc).
// The stream serial number is fixed, so the same samples give the same bytes.
// Depends on libvorbis and libogg.
#pragma once
#include <vector>

// Writes `samples` (-1..1) at `sample_rate` to `path`; false when encoding or writing fails.
bool write_vorbis(const char *path, const std::vector<float> &samples, int sample_rate);
