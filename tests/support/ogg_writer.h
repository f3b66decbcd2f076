// Test support: small Ogg Vorbis files made in memory with libvorbisenc, so audio tests
// need no stored recordings.
#pragma once
#include <cstdint>
#include <string>

// The bytes of an Ogg Vorbis file holding `seconds` of a sine tone of `tone_hz` at
// `sample_rate` (mono). Empty when the encoder refuses the settings.
std::string make_test_ogg(double seconds, double tone_hz = 440.0, int sample_rate = 44100);

// `ogg` with the granule position (the sample count the stream claims to reach) of its
// last page set to `granule`, and that page's checksum made right again, as a damaged or
// doctored file would be. Empty when `ogg` is not a sequence of whole Ogg pages.
std::string ogg_with_last_granule(const std::string &ogg, int64_t granule);
