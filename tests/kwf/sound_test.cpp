// Sound effects: the pan and distance gain of a source heard at a listener, samples
// played at once, and the 32-sample queue (refusing a 33rd, playing in order, clearing)
// against a real sound server. Also run under ThreadSanitizer.
#include "kwf/sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "kwf/handle.h"
#include "kwf/kwf.h"
#include "tests/support/kwf_session.h"
#include "tests/support/test_services.h"

namespace {

// Expected pan runs from -1 (left) to 1 (right). gain already includes sound_volume.
struct POSITION_CASE {
  const char *name;
  float listener_x, listener_y, source_x, source_y, range, sound_volume;
  float pan, gain;
};
// Lets gtest print a case by its name.
std::ostream &operator<<(std::ostream &out, const POSITION_CASE &c) { return out << c.name; }

struct SoundPositionTest : ::testing::TestWithParam<POSITION_CASE> {
  // The sound volume is global, so each case puts it back to 1.
  void TearDown() override { kwf_set_sound_volume(1.0f); }
};

TEST_P(SoundPositionTest, PanAndGainFollowDirectionAndDistance) {
  const POSITION_CASE &c = GetParam();
  kwf_set_sound_volume(c.sound_volume);
  EXPECT_FLOAT_EQ(kwf_get_sound_volume(), c.sound_volume);
  EXPECT_NEAR(kwf_get_sound_position(c.listener_x, c.listener_y, c.source_x, c.source_y), c.pan, 1e-6);
  EXPECT_NEAR(kwf_get_sound_gain(c.listener_x, c.listener_y, c.source_x, c.source_y, c.range), c.gain, 1e-6);
}

// The cases agree with pan = dx/distance and gain = (1 - distance/range) × volume. For example, at
// listener (5,5) and source (8,9), the distance is 5, so pan is 3/5 = 0.6 and gain is 1 - 5/10 =
// 0.5.
INSTANTIATE_TEST_SUITE_P(
    Sound, SoundPositionTest,
    ::testing::Values(POSITION_CASE{"SourceToTheRight", 0, 0, 10, 0, 20, 1, 1, 0.5f},
                      POSITION_CASE{"SourceToTheLeft", 0, 0, -10, 0, 20, 1, -1, 0.5f},
                      POSITION_CASE{"SourceStraightAbove", 0, 0, 0, -10, 20, 1, 0, 0.5f},
                      POSITION_CASE{"SourceAheadAndRight", 5, 5, 8, 9, 10, 1, 0.6f, 0.5f},
                      POSITION_CASE{"AtTheEdgeOfTheRange", 0, 0, 20, 0, 20, 1, 1, 0},
                      POSITION_CASE{"BeyondTheRange", 0, 0, -30, 0, 20, 1, -1, 0},
                      POSITION_CASE{"AtTheListenersPlace", 3, 4, 3, 4, 20, 1, 0, 1},
                      POSITION_CASE{"ZeroRangeAtTheListenersPlace", 3, 4, 3, 4, 0, 0.8f, 0, 0.8f},
                      POSITION_CASE{"ZeroRangeElsewhere", 0, 0, 1, 0, 0, 1, 1, 0},
                      POSITION_CASE{"SoundVolumeScalesTheGain", 0, 0, 10, 0, 20, 0.5f, 1, 0.25f}),
    [](const auto &info) { return std::string(info.param.name); });

// A framework session with audio, and short tones (20 ms each) to queue.
struct SoundQueueTest : ::testing::Test {
  std::unique_ptr<KWF_SESSION> session;
  // Each buffer's data is handed to its sample without being freed by it. Moving the inner vectors
  // during emplace_back keeps their data pointers, which the queue test compares.
  std::vector<std::vector<int16_t>> buffers;
  std::vector<KWF_HANDLE<ALLEGRO_SAMPLE, al_destroy_sample>> samples;

  void SetUp() override {
    REQUIRE_SOUND_SERVER();
    session = std::make_unique<KWF_SESSION>("", KWF_HEADLESS | KWF_WANT_AUDIO);
    ASSERT_TRUE(session->started);
    ASSERT_TRUE(kwf_flags & KWF_WANT_AUDIO) << "audio did not start";
    // Thirty-two samples fill the queue, and one more tests the refusal.
    for (int i = 0; i < KWF_MAX_QUEUED_SAMPLES + 1; i++) {
      // 882 frames at 44100 Hz is 20 ms.
      std::vector<int16_t> &buffer = buffers.emplace_back(882);
      for (size_t n = 0; n < buffer.size(); n++)
        buffer[n] = static_cast<int16_t>(8000 * std::sin(n * (0.05 + 0.01 * i)));
      samples.emplace_back(al_create_sample(buffer.data(), buffer.size(), 44100, ALLEGRO_AUDIO_DEPTH_INT16,
                                            ALLEGRO_CHANNEL_CONF_1, false));
      ASSERT_NE(samples.back(), nullptr);
    }
  }
  void TearDown() override {
    // Instances go before the samples they play.
    if (session) kwf_clear_sample_queue();
    al_stop_samples();
    kwf_set_sound_volume(1.0f);
    // The samples are destroyed while the session, and with it audio, is still up.
    samples.clear();
    session.reset();
  }
};

TEST_F(SoundQueueTest, HoldsThirtyTwoSamplesAndPlaysThemInOrder) {
  // Volume 0.5 should appear as the gain of every queued instance.
  kwf_set_sound_volume(0.5f);
  for (int i = 0; i < KWF_MAX_QUEUED_SAMPLES; i++) ASSERT_TRUE(kwf_queue_sample(samples[i].get())) << i;
  // The 33rd sample is refused because the queue is full, and null is refused as well.
  EXPECT_FALSE(kwf_queue_sample(samples[KWF_MAX_QUEUED_SAMPLES].get()));
  EXPECT_FALSE(kwf_queue_sample(nullptr));
  EXPECT_EQ(kwf_queued_samples, KWF_MAX_QUEUED_SAMPLES);
  // Nothing plays before the first poll.
  EXPECT_EQ(kwf_get_queue_sample(), nullptr);

  // Samples are told apart by their sound data (an instance holds a copy of the record).
  std::vector<void *> played;
  double start = al_get_time();
  // Loops until the queue is empty and the last instance is gone, with 60 seconds as a cap.
  while ((kwf_queued_samples > 0 || kwf_queue_sample_instance) && al_get_time() - start < 60) {
    kwf_poll_sound_queue();
    ALLEGRO_SAMPLE_INSTANCE *instance = kwf_queue_sample_instance;
    void *data = instance ? al_get_sample_data(al_get_sample(instance)) : nullptr;
    // Polls in between see the same instance. A new data pointer means the next sample has
    // started.
    if (instance && (played.empty() || played.back() != data)) {
      played.push_back(data);
      EXPECT_FLOAT_EQ(al_get_sample_instance_gain(instance), 0.5f);
      EXPECT_FLOAT_EQ(al_get_sample_instance_pan(instance), 0.0f);
      EXPECT_EQ(al_get_sample_instance_playmode(instance), ALLEGRO_PLAYMODE_ONCE);
      // Only once the playing sample ends does the next one start.
      EXPECT_EQ(kwf_queued_samples, KWF_MAX_QUEUED_SAMPLES - static_cast<int>(played.size()));
    }
    al_rest(0.002);
  }
  ASSERT_EQ(played.size(), static_cast<size_t>(KWF_MAX_QUEUED_SAMPLES));
  // The samples played in the order they were queued.
  for (int i = 0; i < KWF_MAX_QUEUED_SAMPLES; i++) EXPECT_EQ(played[i], buffers[i].data()) << i;
  EXPECT_EQ(kwf_queue_sample_instance, nullptr);
}

TEST_F(SoundQueueTest, ClearingEmptiesTheQueueAndStopsItsSample) {
  for (int i = 0; i < 5; i++) ASSERT_TRUE(kwf_queue_sample(samples[i].get()));
  kwf_poll_sound_queue();
  ASSERT_NE(kwf_queue_sample_instance, nullptr);
  kwf_clear_sample_queue();
  EXPECT_EQ(kwf_queued_samples, 0);
  EXPECT_EQ(kwf_queue_sample_instance, nullptr);
  // A poll after clearing starts nothing.
  kwf_poll_sound_queue();
  EXPECT_EQ(kwf_queue_sample_instance, nullptr);
  // Room for 32 again.
  for (int i = 0; i < KWF_MAX_QUEUED_SAMPLES; i++) EXPECT_TRUE(kwf_queue_sample(samples[i].get()));
}

TEST_F(SoundQueueTest, SamplesPlayAtOnce) {
  EXPECT_TRUE(kwf_play_sample(samples[0].get(), 1.0f, -0.5f, 1.0f));
  EXPECT_TRUE(kwf_play_sample(samples[1].get(), 0.5f, 0.5f, 2.0f));
  // Playing needs a sample, so null is refused.
  EXPECT_FALSE(kwf_play_sample(nullptr, 1.0f, 0.0f, 1.0f));
}

// With audio installed but the framework started without it, queueing and playing both refuse and
// polling changes nothing.
TEST(SoundWithoutAudio, NothingPlaysOrQueues) {
  REQUIRE_SOUND_SERVER();
  KWF_SESSION session("", KWF_HEADLESS);
  ASSERT_TRUE(session.started);
  ASSERT_FALSE(kwf_flags & KWF_WANT_AUDIO);
  // Audio is there, but the framework was not started with it.
  ASSERT_TRUE(al_install_audio());
  std::vector<int16_t> buffer(100);
  ALLEGRO_SAMPLE *sample = al_create_sample(buffer.data(), buffer.size(), 44100, ALLEGRO_AUDIO_DEPTH_INT16,
                                            ALLEGRO_CHANNEL_CONF_1, false);
  ASSERT_NE(sample, nullptr);
  EXPECT_FALSE(kwf_queue_sample(sample));
  EXPECT_FALSE(kwf_play_sample(sample, 1.0f, 0.0f, 1.0f));
  kwf_poll_sound_queue();
  EXPECT_EQ(kwf_queued_samples, 0);
  al_destroy_sample(sample);
}

}  // namespace
