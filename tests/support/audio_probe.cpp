// Test support: audio start-up for the tests and played-sample probes of song audio.
#include "tests/support/audio_probe.h"

#include <atomic>
#include <cmath>

#include <allegro5/allegro_acodec.h>

namespace {

// Mixer passes needed before the mixer counts as running steadily.
constexpr int STEADY_PASSES = 8;
// A decoder refills within this time after a mixer pass.
constexpr double REFILL_SECONDS = 0.008;
constexpr int QUIET_MOMENTS = 40;
// Decoder positions closer than this are the same place.
constexpr double SAME_POSITION_SECONDS = 0.001;

std::atomic<int> warm_up_passes{0};
void count_warm_up_pass(void *, unsigned int, void *) { warm_up_passes++; }

// A new client's first buffers sit in the sound server for a second or two before the
// mixer runs at real-time pace; wait for that so a start sees the steady mixer.
bool wait_for_steady_mixer() {
  ALLEGRO_MIXER *mixer = al_get_default_mixer();
  if (!mixer) return false;
  warm_up_passes = 0;
  al_set_mixer_postprocess_callback(mixer, count_warm_up_pass, nullptr);
  double start = al_get_time();
  while (warm_up_passes < STEADY_PASSES && al_get_time() - start < 10.0) al_rest(0.005);
  al_set_mixer_postprocess_callback(mixer, nullptr, nullptr);
  return warm_up_passes >= STEADY_PASSES;
}

}  // namespace

bool start_test_audio() {
  return al_init() && al_install_audio() && al_init_acodec_addon() && al_reserve_samples(1) &&
         wait_for_steady_mixer();
}

std::vector<uint64_t> played_samples(const SVL_SONG_AUDIO *audio) {
  for (int attempt = 0; attempt < 1000; attempt++) {
    std::vector<uint64_t> before, after;
    for (ALLEGRO_AUDIO_STREAM *stream : audio->stream)
      if (stream) before.push_back(al_get_audio_stream_played_samples(stream));
    for (ALLEGRO_AUDIO_STREAM *stream : audio->stream)
      if (stream) after.push_back(al_get_audio_stream_played_samples(stream));
    // A pass in between would have changed the first count at least.
    if (before == after) return before;
  }
  return {};
}

bool wait_until_played(const SVL_SONG_AUDIO *audio) {
  double start = al_get_time();
  while (al_get_time() - start < 5.0) {
    std::vector<uint64_t> counts = played_samples(audio);
    if (!counts.empty() && counts[0] > 0) return true;
    al_rest(0.01);
  }
  return false;
}

static std::vector<double> stream_positions(const SVL_SONG_AUDIO *audio) {
  std::vector<double> positions;
  for (ALLEGRO_AUDIO_STREAM *stream : audio->stream)
    if (stream) positions.push_back(al_get_audio_stream_position_secs(stream));
  return positions;
}

::testing::AssertionResult stream_positions_agree(const SVL_SONG_AUDIO *audio) {
  std::vector<double> before;
  for (int attempt = 0; attempt < QUIET_MOMENTS; attempt++) {
    before = stream_positions(audio);
    al_rest(REFILL_SECONDS);
    if (stream_positions(audio) != before) continue;  // a decoder refilled meanwhile
    bool agree = true;
    for (double position : before)
      if (std::fabs(position - before[0]) > SAME_POSITION_SECONDS) agree = false;
    if (agree) return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << "stream positions";
  for (double position : before) failure << " " << position;
  return failure;
}
