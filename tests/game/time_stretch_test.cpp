// Time-stretched song audio against a real sound server: a generated tone played slower
// keeps its pitch and lasts 1 / speed as long; positions are song time.
#include "game/time_stretch.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/audio_probe.h"
#include "tests/support/case_name.h"
#include "tests/support/ogg_writer.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_services.h"

namespace {

// The tone's frequency is what the zero-crossing count at the end of the test must come back to,
// within 3 Hz, whatever the speed.
constexpr double TONE_HZ = 440.0;
constexpr double TONE_SECONDS = 1.0;
// The capture mixer runs at this rate, so sample counts divide by it to give seconds; RATE / 10 is
// 4410 samples, the 0.1 s cut from each end of the tone before its crossings are counted.
constexpr unsigned int RATE = 44100;
constexpr float HEARD_LEVEL = 0.05f;  // the tone is at about half strength; silence is 0

// What a mixer of its own (attached to the default one) mixed: the stretched stream alone.
struct CAPTURE {
  // The postprocess callback may run on the audio thread while the test thread waits, so every
  // append to left happens under this lock.
  std::mutex lock;
  std::vector<float> left;  // the first channel of each stereo frame
};

// Takes samples as a frame count over interleaved stereo floats: frame i's first channel is at
// index 2 * i, and only that one is kept.
void capture_pass(void *buffer, unsigned int samples, void *data) {
  auto *capture = static_cast<CAPTURE *>(data);
  const float *frames = static_cast<const float *>(buffer);
  std::lock_guard<std::mutex> guard(capture->lock);
  for (unsigned int i = 0; i < samples; i++) capture->left.push_back(frames[2 * i]);
}

// A speed below 1 plays slower; the tone should then last TONE_SECONDS / speed, for example 2 s at
// 0.5.
struct STRETCH_CASE {
  const char *name;
  double speed;
};
// Gives the test output the case's name instead of its bytes.
void PrintTo(const STRETCH_CASE &c, std::ostream *out) { *out << c.name; }

class TimeStretchTest : public ::testing::TestWithParam<STRETCH_CASE> {
 protected:
  // The sound system is started once for every case of the suite; SetUp then refuses to go on if
  // that start failed.
  static void SetUpTestSuite() { audio_ready = start_test_audio(); }
  void SetUp() override {
    REQUIRE_SOUND_SERVER();
    ASSERT_TRUE(audio_ready) << "needs a running sound server (scripts/test-services.sh)";
    // Each case writes its own one-second tone into its own temporary home.
    path = home.path + "/tone.ogg";
    ASSERT_TRUE(write_test_file(path, make_test_ogg(TONE_SECONDS, TONE_HZ)));
  }
  static inline bool audio_ready = false;
  TEMP_HOME home;
  std::string path;
};

TEST_P(TimeStretchTest, ToneKeepsItsPitchAndLastsOneOverSpeedAsLong) {
  double speed = GetParam().speed;
  SVL_STRETCHED_STREAM *stretched = svl_create_stretched_stream(path.c_str(), speed);
  ASSERT_NE(stretched, nullptr);
  // The length is in song time, so it stays at 1 s at every speed even though playback takes
  // longer.
  EXPECT_NEAR(svl_get_stretched_stream_length(stretched), TONE_SECONDS, 0.01) << "the length is song time";
  // A mixer of its own lets the postprocess callback see this stream alone, apart from anything
  // else the default mixer plays.
  ALLEGRO_MIXER *mixer = al_create_mixer(RATE, ALLEGRO_AUDIO_DEPTH_FLOAT32, ALLEGRO_CHANNEL_CONF_2);
  ASSERT_NE(mixer, nullptr);
  CAPTURE capture;
  // Attaching to the default mixer is what makes the sound output pull samples through this mixer
  // at all.
  ASSERT_TRUE(al_attach_mixer_to_mixer(mixer, al_get_default_mixer()));
  ASSERT_TRUE(al_set_mixer_postprocess_callback(mixer, capture_pass, &capture));
  ALLEGRO_AUDIO_STREAM *stream = svl_get_stretched_stream_audio(stretched);
  ASSERT_TRUE(al_attach_audio_stream_to_mixer(stream, mixer));
  al_rest(0.1);  // the feeding thread fills the buffers
  ASSERT_TRUE(al_set_audio_stream_playing(stream, true));
  // Waits for the stretched length plus a margin: at speed 0.5 that is 2 + 0.8 = 2.8 s.
  al_rest(TONE_SECONDS / speed + 0.8);
  al_set_audio_stream_playing(stream, false);
  // The position is song time too: once everything was fed it reaches 1 s, not 1 / speed.
  EXPECT_NEAR(svl_get_stretched_stream_position(stretched), TONE_SECONDS, 0.001) << "fed to the end";
  // The callback is removed before the stream and mixer are destroyed, so nothing writes into
  // capture once playback is torn down.
  al_set_mixer_postprocess_callback(mixer, nullptr, nullptr);
  svl_destroy_stretched_stream(stretched);
  al_destroy_mixer(mixer);

  std::vector<float> &out = capture.left;
  auto first = std::find_if(out.begin(), out.end(), [](float v) { return std::fabs(v) > HEARD_LEVEL; });
  auto last = std::find_if(out.rbegin(), out.rend(), [](float v) { return std::fabs(v) > HEARD_LEVEL; });
  ASSERT_NE(first, out.end()) << "the tone was played";
  // out.rend() - last is the index just past the last heard sample, so the difference is the heard
  // span: with the first at 4410 and the last at 92609, (92610 - 4410) / 44100 = 2.0 s at half
  // speed.
  double heard_seconds = static_cast<double>(out.rend() - last - (first - out.begin())) / RATE;
  EXPECT_NEAR(heard_seconds, TONE_SECONDS / speed, 0.05);
  // Rising zero crossings over the middle of the tone: its frequency.
  size_t from = static_cast<size_t>(first - out.begin()) + RATE / 10;
  // Trimming 0.1 s from each end keeps the fade-in and fade-out of the stretched tone out of the
  // pitch count.
  size_t to = static_cast<size_t>(out.rend() - last) - RATE / 10;
  int crossings = 0;
  for (size_t i = from + 1; i < to; i++) crossings += out[i - 1] < 0.0f && out[i] >= 0.0f;
  // Rising crossings per second give the frequency: a 1.8 s window at speed 0.5 holds about 792
  // crossings, and 792 / 1.8 = 440.
  EXPECT_NEAR(crossings / (static_cast<double>(to - from) / RATE), TONE_HZ, 3.0) << "the pitch is kept";
}

INSTANTIATE_TEST_SUITE_P(Speeds, TimeStretchTest,
                         ::testing::Values(STRETCH_CASE{"Half", 0.5}, STRETCH_CASE{"SevenTenths", 0.7},
                                           STRETCH_CASE{"Full", 1.0}),
                         CASE_NAME());

TEST(TimeStretch, RefusesWhatItCannotPlay) {
  TEMP_HOME home;
  std::string path = home.path + "/tone.ogg";
  ASSERT_TRUE(write_test_file(path, make_test_ogg(TONE_SECONDS, TONE_HZ)));
  // A text file with an .ogg name checks that the content, not the extension, decides whether it
  // plays.
  ASSERT_TRUE(write_test_file(home.path + "/text.ogg", "[song]\nname = not audio\n"));
  EXPECT_EQ(svl_create_stretched_stream((home.path + "/missing.ogg").c_str(), 0.5), nullptr);
  EXPECT_EQ(svl_create_stretched_stream((home.path + "/text.ogg").c_str(), 0.5), nullptr);
  // Speeds 0, -0.5 and 1.5 must each give null, while the cases above show 0.5, 0.7 and 1.0
  // accepted.
  for (double speed : {0.0, -0.5, 1.5}) EXPECT_EQ(svl_create_stretched_stream(path.c_str(), speed), nullptr) << speed;
}

}  // namespace
