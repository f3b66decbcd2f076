// Ogg Vorbis encoding of mono samples (libvorbisenc), shared by the demo-song composer
// and the tests' audio fixtures. The stream serial number is fixed, so the same samples
// give the same bytes. Depends on libvorbis and libogg.
#pragma once
#include <string>
#include <vector>

// The bytes of an Ogg Vorbis file holding `samples` (-1..1) at `sample_rate` and the
// encoder quality `quality` (-0.1 .. 1). Empty when the encoder refuses the settings.
std::string encode_vorbis(const std::vector<float> &samples, int sample_rate, float quality);

// Encodes `samples` at the demo songs' quality and writes them to `path`; false when
// encoding or writing fails.
bool write_vorbis(const char *path, const std::vector<float> &samples, int sample_rate);
