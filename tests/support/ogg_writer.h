// Test support: small Ogg Vorbis files made in memory with libvorbisenc, so audio tests
// need no stored recordings.
#pragma once
#include <string>

// The bytes of an Ogg Vorbis file holding `seconds` of a sine tone of `tone_hz` at
// `sample_rate` (mono). Empty when the encoder refuses the settings.
std::string make_test_ogg(double seconds, double tone_hz = 440.0, int sample_rate = 44100);
