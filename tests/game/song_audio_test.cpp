// Song audio against a real sound server: stems start in one mixer pass, stop, seek,
// restart, broken or missing files leave empty slots, and no stem lasts beyond a day.
#include "game/song_audio.h"

#include <algorithm>
#include <cstdint>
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

// The slot number indexes this table: slot 0 is "song.ogg", 1 "guitar.ogg", 2 "rhythm.ogg", 3
// "drums.ogg".
const char *const STEM_FILE[] = {"song.ogg", "guitar.ogg", "rhythm.ogg", "drums.ogg"};

class SongAudioTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite; each test then fails at SetUp if the audio could not start.
  static void SetUpTestSuite() { audio_ready = start_test_audio(); }

  void SetUp() override {
    REQUIRE_SOUND_SERVER();
    ASSERT_TRUE(audio_ready) << "needs a running sound server (scripts/test-services.sh)";
    // Only the stems are written; "song.ini" itself never exists, and the loader is handed its
    // path so the stems are looked for beside it.
    folder = home.path + "/song/";
    ini_path = al_create_path((folder + "song.ini").c_str());
  }

  void TearDown() override {
    svl_destroy_song_audio(audio);
    al_destroy_path(ini_path);
  }

  void write_stem(int slot, const std::string &bytes) {
    ASSERT_TRUE(write_test_file(folder + STEM_FILE[slot], bytes));
  }

  // Writes tones of `seconds` into the given slots (a different pitch in each) and loads.
  void load_stems(const std::vector<int> &slots, double seconds) {
    // Slot 0 gets 220 Hz, slot 1 440 Hz, slot 2 660 Hz and slot 3 880 Hz, so the stems differ in
    // content as well as in name.
    for (int slot : slots) write_stem(slot, make_test_ogg(seconds, 220.0 * (slot + 1)));
    audio = svl_load_song_audio(ini_path);
    ASSERT_NE(audio, nullptr);
  }

  // Static so that the one start in SetUpTestSuite is seen by every test of the suite and of the
  // suites derived from it.
  static inline bool audio_ready = false;
  TEMP_HOME home;
  std::string folder;
  ALLEGRO_PATH *ini_path = nullptr;
  SVL_SONG_AUDIO *audio = nullptr;
};

struct STEM_SET {
  const char *name;
  std::vector<int> slots;
};
void PrintTo(const STEM_SET &c, std::ostream *out) { *out << c.name; }

class SongAudioStemsTest : public SongAudioTest,
                           public ::testing::WithParamInterface<STEM_SET> {};

TEST_P(SongAudioStemsTest, StartsEveryStemInOneMixerPass) {
  const std::vector<int> &slots = GetParam().slots;
  load_stems(slots, 6.0);
  // The count must match the wanted slots, and the loop then checks that each wanted slot holds a
  // stream and every other slot stays null.
  ASSERT_EQ(audio->stream_count, static_cast<int>(slots.size()));
  for (int slot = 0; slot < SVL_SONG_AUDIO_MAX_STREAMS; slot++) {
    bool wanted = std::find(slots.begin(), slots.end(), slot) != slots.end();
    EXPECT_EQ(audio->stream[slot] != nullptr, wanted) << "slot " << slot;
  }
  EXPECT_FALSE(audio->playing);

  ASSERT_TRUE(svl_set_song_audio_playing(audio, true));
  EXPECT_TRUE(audio->playing);
  ASSERT_TRUE(wait_until_played(audio));
  EXPECT_TRUE(stream_positions_agree(audio));

  ALLEGRO_AUDIO_STREAM *first = audio->stream[slots[0]];
  EXPECT_GT(svl_get_song_audio_position(audio), 0.0);
  // The slot lists are in ascending order, so slots[0] is the lowest loaded slot; for "GuitarOnly"
  // that is slot 1, not the empty slot 0.
  EXPECT_DOUBLE_EQ(svl_get_song_audio_position(audio), al_get_audio_stream_position_secs(first));
  // The stems were made 6 s long, and the reported length must be that of the same first stream.
  EXPECT_NEAR(svl_get_song_audio_length(audio), 6.0, 0.01);
  EXPECT_DOUBLE_EQ(svl_get_song_audio_length(audio), al_get_audio_stream_length_secs(first));
  EXPECT_TRUE(svl_set_song_audio_playing(audio, false));
}

INSTANTIATE_TEST_SUITE_P(
    Stems, SongAudioStemsTest,
    ::testing::Values(STEM_SET{"GuitarOnly", {1}}, STEM_SET{"SongAndGuitar", {0, 1}},
                      STEM_SET{"SongGuitarDrums", {0, 1, 3}},
                      STEM_SET{"AllFour", {0, 1, 2, 3}}),
    CASE_NAME());

TEST_F(SongAudioTest, StopSeekAndStartPlaysEveryStemFromTheNewPosition) {
  // 16 s stems leave room to seek to 12.5 s and still play on for more than a second.
  load_stems({0, 1, 2, 3}, 16.0);
  ASSERT_TRUE(svl_set_song_audio_playing(audio, true));
  ASSERT_TRUE(wait_until_played(audio));

  ASSERT_TRUE(svl_set_song_audio_playing(audio, false));
  EXPECT_FALSE(audio->playing);
  // Stopped streams stay attached, so that a seek is guarded against their decoders.
  for (ALLEGRO_AUDIO_STREAM *stream : audio->stream) {
    if (!stream) continue;
    EXPECT_TRUE(al_get_audio_stream_attached(stream));
    EXPECT_FALSE(al_get_audio_stream_playing(stream));
  }
  EXPECT_GT(svl_get_song_audio_position(audio), 0.0) << "stopping keeps the position";

  // The seek is made while stopped; every loaded stream must then stand within 1 ms of 12.5 s.
  svl_set_song_audio_position(audio, 12.5);
  for (ALLEGRO_AUDIO_STREAM *stream : audio->stream) {
    if (!stream) continue;
    EXPECT_NEAR(al_get_audio_stream_position_secs(stream), 12.5, 0.001);
  }

  ASSERT_TRUE(svl_set_song_audio_playing(audio, true));
  ASSERT_TRUE(wait_until_played(audio));
  EXPECT_TRUE(stream_positions_agree(audio));
  for (ALLEGRO_AUDIO_STREAM *stream : audio->stream) {
    if (!stream) continue;
    double position = al_get_audio_stream_position_secs(stream);
    // After restarting, each stream must lie between 12.5 s and 14.0 s, which shows play resumed
    // from the seek and not from the old position.
    EXPECT_GE(position, 12.5);
    EXPECT_LT(position, 14.0);
  }
}

// The clock the board follows: where the mixer stands in the song, from where play
// started, after a seek while playing once the old buffers are heard, and nothing while
// stopped.
TEST_F(SongAudioTest, PlayedPositionCountsWhatTheMixerTookFromWherePlayStarted) {
  load_stems({0, 1}, 16.0);
  // Before any start the played position is negative, a value the board can tell apart from any
  // real song time.
  EXPECT_LT(svl_get_song_audio_played_position(audio), 0.0) << "nothing is heard before the start";
  svl_set_song_audio_position(audio, 12.5);
  ASSERT_TRUE(svl_set_song_audio_playing(audio, true));
  double started = al_get_time();
  ASSERT_TRUE(wait_until_played(audio));
  al_rest(0.5);
  double heard = svl_get_song_audio_played_position(audio), elapsed = al_get_time() - started;
  // After waiting for the first buffers and resting 0.5 s, more than 0.3 s must have been heard
  // past the 12.5 s start.
  EXPECT_GT(heard, 12.5 + 0.3);
  EXPECT_LE(heard, 12.5 + elapsed + 0.1) << "the mixer takes the song at its own pace";
  // The decoders' position runs ahead of what the mixer has taken, so the played position stays
  // below it.
  EXPECT_LT(heard, svl_get_song_audio_position(audio)) << "the decoders read ahead of it";

  // While playing: what the decoders had read before is heard first (at most the
  // buffers' 0.37 s), then the song from 3 s on.
  svl_set_song_audio_position(audio, 3.0);
  started = al_get_time();
  al_rest(1.0);
  heard = svl_get_song_audio_played_position(audio), elapsed = al_get_time() - started;
  // The 0.5 s of slack covers the old buffers still heard after the seek, which is at most 0.37 s.
  EXPECT_GT(heard, 3.0 + elapsed - 0.5);
  EXPECT_LE(heard, 3.0 + elapsed + 0.1);

  ASSERT_TRUE(svl_set_song_audio_playing(audio, false));
  // Stopping returns the played position to the negative "nothing heard" value.
  EXPECT_LT(svl_get_song_audio_played_position(audio), 0.0);
}

// At half speed the stems play stretched, but every position is still song time: half
// a second of the song a second heard.
TEST_F(SongAudioTest, HalfSpeedKeepsSongTime) {
  load_stems({0, 1}, 10.0);
  svl_set_song_audio_stream_gain(audio, 1, 0.0f);
  svl_set_song_audio_position(audio, 2.0);
  ASSERT_TRUE(svl_set_song_audio_speed(audio, 0.5));
  EXPECT_EQ(audio->speed, 0.5);
  EXPECT_EQ(audio->stream_count, 2);
  EXPECT_NEAR(svl_get_song_audio_length(audio), 10.0, 0.01);
  EXPECT_EQ(al_get_audio_stream_gain(audio->stream[1]), 0.0f) << "a silenced instrument stays silent";

  ASSERT_TRUE(svl_set_song_audio_playing(audio, true));
  // The speed can only change while stopped; the refused call leaves the speed at 0.5.
  EXPECT_FALSE(svl_set_song_audio_speed(audio, 1.0)) << "not while playing";
  double started = al_get_time();
  ASSERT_TRUE(wait_until_played(audio));
  al_rest(1.0);
  double heard = svl_get_song_audio_played_position(audio), elapsed = al_get_time() - started;
  // At half speed song time runs at half the elapsed time: with elapsed 1.2 s the heard position
  // must lie between 2.4 s and 2.65 s, and the lower bound allows 0.4 s of start-up before sound
  // is heard.
  EXPECT_GT(heard, 2.0 + 0.5 * (elapsed - 0.4));
  EXPECT_LE(heard, 2.0 + 0.5 * elapsed + 0.05);
  EXPECT_TRUE(stream_positions_agree(audio));

  ASSERT_TRUE(svl_set_song_audio_playing(audio, false));
  // 0.4, 1.01 and 0.0 are each refused, and the earlier 0.5 stays, so 0.5 and 1.0 are accepted and
  // these three lie outside the accepted speeds.
  for (double speed : {0.4, 1.01, 0.0}) EXPECT_FALSE(svl_set_song_audio_speed(audio, speed)) << speed;
  EXPECT_EQ(audio->speed, 0.5);
  double position = svl_get_song_audio_position(audio);
  ASSERT_TRUE(svl_set_song_audio_speed(audio, 1.0));
  // At full speed no stretched stream is kept for slot 0.
  EXPECT_EQ(audio->stretched[0], nullptr) << "full speed plays the files as they are";
  // Switching speed may move the position by up to half a second, but no more.
  EXPECT_NEAR(svl_get_song_audio_position(audio), position, 0.5) << "the position is kept";
}

TEST_F(SongAudioTest, StartingTwiceKeepsPlayingWithoutRestarting) {
  load_stems({0, 1}, 6.0);
  ASSERT_TRUE(svl_set_song_audio_playing(audio, true));
  ASSERT_TRUE(wait_until_played(audio));
  al_rest(0.2);
  // played_samples(...).at(0) counts what the mixer has taken from the first stream, so it can
  // only grow if the streams were not restarted.
  uint64_t played_before = played_samples(audio).at(0);

  EXPECT_TRUE(svl_set_song_audio_playing(audio, true));
  EXPECT_TRUE(audio->playing);
  for (int slot : {0, 1}) {
    EXPECT_TRUE(al_get_audio_stream_attached(audio->stream[slot]));
    EXPECT_TRUE(al_get_audio_stream_playing(audio->stream[slot]));
  }
  al_rest(0.1);
  EXPECT_GT(played_samples(audio).at(0), played_before)
      << "the second start must not restart the streams";
  EXPECT_TRUE(stream_positions_agree(audio));

  // Stopping twice is as harmless.
  EXPECT_TRUE(svl_set_song_audio_playing(audio, false));
  // A second stop still returns true and leaves playback off.
  EXPECT_TRUE(svl_set_song_audio_playing(audio, false));
  EXPECT_FALSE(audio->playing);
}

struct BROKEN_STEM {
  const char *name;
  // make builds the damaged bytes from a good 10 s file; opens tells whether the damaged slot is
  // still expected to load.
  std::string (*make)(const std::string &good_ogg);  // from a good file of 10 s
  bool opens;
};
void PrintTo(const BROKEN_STEM &c, std::ostream *out) { *out << c.name; }

class SongAudioBrokenStemTest : public SongAudioTest,
                                public ::testing::WithParamInterface<BROKEN_STEM> {};

// A damaged "guitar.ogg" beside a good "song.ogg" of 3 s: the damaged slot stays empty
// (or, when the file still opens, plays what it has) and nothing crashes.
TEST_P(SongAudioBrokenStemTest, LeavesTheSlotEmptyAndStillPlays) {
  // The good "song.ogg" is 3 s and the damaged guitar stem comes from a 10 s file, so the lengths
  // show which stem set audio->length.
  write_stem(0, make_test_ogg(3.0));
  write_stem(1, GetParam().make(make_test_ogg(10.0)));
  audio = svl_load_song_audio(ini_path);
  ASSERT_NE(audio, nullptr);
  EXPECT_NE(audio->stream[0], nullptr);
  EXPECT_EQ(audio->stream[1] != nullptr, GetParam().opens);
  EXPECT_EQ(audio->stream_count, GetParam().opens ? 2 : 1);
  if (GetParam().opens) {
    // A cut file that still opens must be longer than the 3 s song stem and shorter than the 10 s
    // it came from.
    EXPECT_GT(audio->length, 3.0);
    EXPECT_LT(audio->length, 10.0) << "a cut file is as long as what is left of it";
  } else {
    // With the guitar slot left empty, the length is that of the 3 s "song.ogg" alone.
    EXPECT_NEAR(audio->length, 3.0, 0.01);
  }
  ASSERT_TRUE(svl_set_song_audio_playing(audio, true));
  ASSERT_TRUE(wait_until_played(audio));
  EXPECT_TRUE(svl_set_song_audio_playing(audio, false));
}

INSTANTIATE_TEST_SUITE_P(
    Files, SongAudioBrokenStemTest,
    ::testing::Values(
        BROKEN_STEM{"Empty", [](const std::string &) { return std::string(); }, false},
        BROKEN_STEM{"PlainText",
                    [](const std::string &) { return std::string("[song]\nname = not audio\n"); },
                    false},
        BROKEN_STEM{"CutInsideTheHeaders",
                    [](const std::string &good) { return good.substr(0, 60); }, false},
        BROKEN_STEM{"OggPageWithoutVorbis",
                    [](const std::string &good) {
                      // The first 28 bytes are kept and the rest of the first 200 are overwritten
                      // with 'x'.
                      std::string bytes = good.substr(0, 200);
                      for (size_t i = 28; i < bytes.size(); i++) bytes[i] = 'x';
                      return bytes;
                    },
                    false},
        BROKEN_STEM{"CutInsideTheAudio",
                    [](const std::string &good) { return good.substr(0, good.size() * 7 / 10); },
                    true}),
    CASE_NAME());

// The sample count a stem's last page claims, against the length a song takes from it.
struct CLAIMED_LENGTH {
  // The granule is written into the last page; length is the seconds the loaded stem must report.
  const char *name;
  int64_t granule;
  double length;
};
void PrintTo(const CLAIMED_LENGTH &c, std::ostream *out) { *out << c.name; }

class SongAudioClaimedLengthTest : public SongAudioTest,
                                   public ::testing::WithParamInterface<CLAIMED_LENGTH> {};

// Ten seconds fill more than one page, so the last page's claim is what the stream's
// length is read from (a single page's claim is measured against its own samples).
constexpr int64_t TEN_SECONDS = 10 * 44100;

// A valid stem whose last page claimed 2^31 x 44,100 samples gave a song whose end lay
// beyond what the tick clock can count: the judge never finished.
TEST_P(SongAudioClaimedLengthTest, LengthNeverExceedsADay) {
  std::string good = make_test_ogg(10.0);
  // Writing the true granule must give back the very same bytes, so the patch changes nothing but
  // the granule and its checksum.
  ASSERT_EQ(ogg_with_last_granule(good, TEN_SECONDS), good) << "the patch rebuilds the checksum";
  write_stem(0, ogg_with_last_granule(good, GetParam().granule));
  audio = svl_load_song_audio(ini_path);
  ASSERT_NE(audio, nullptr);
  // The patched file must still load as one stream; otherwise the length checks below would
  // measure nothing.
  ASSERT_EQ(audio->stream_count, 1) << "a right checksum keeps the file valid";
  EXPECT_NEAR(audio->length, GetParam().length, 0.01);
  EXPECT_NEAR(svl_get_song_audio_length(audio), GetParam().length, 0.01);
}

// 2^31 x 44,100 samples is 2^31 seconds, and INT64_MAX is larger still; both must come out as
// SVL_SONG_AUDIO_MAX_LENGTH_SECONDS.
INSTANTIATE_TEST_SUITE_P(
    Claims, SongAudioClaimedLengthTest,
    ::testing::Values(CLAIMED_LENGTH{"TrueLength", TEN_SECONDS, 10.0},
                      CLAIMED_LENGTH{"TwoBillionSeconds", (int64_t{1} << 31) * 44100,
                                     SVL_SONG_AUDIO_MAX_LENGTH_SECONDS},
                      CLAIMED_LENGTH{"LargestGranule", INT64_MAX, SVL_SONG_AUDIO_MAX_LENGTH_SECONDS}),
    CASE_NAME());

// No stem is written at all, yet loading gives a record with zero streams that can be started and
// stopped, with position and length both 0.
TEST_F(SongAudioTest, FolderWithoutAudioGivesARecordThatStartsSilently) {
  audio = svl_load_song_audio(ini_path);
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->stream_count, 0);
  for (ALLEGRO_AUDIO_STREAM *stream : audio->stream) EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(audio->length, 0.0);
  EXPECT_TRUE(svl_set_song_audio_playing(audio, true));
  EXPECT_TRUE(audio->playing);
  EXPECT_EQ(svl_get_song_audio_position(audio), 0.0);
  EXPECT_EQ(svl_get_song_audio_length(audio), 0.0);
  EXPECT_TRUE(svl_set_song_audio_playing(audio, false));
}

TEST_F(SongAudioTest, LengthFieldIsTheLongestStemAndTheLengthCallTheFirst) {
  // Slot 0 holds 2 s and slot 3 holds 3 s, so the field and the call give different answers.
  write_stem(0, make_test_ogg(2.0));
  write_stem(3, make_test_ogg(3.0));
  audio = svl_load_song_audio(ini_path);
  ASSERT_NE(audio, nullptr);
  // The length field takes the longest stem, 3 s, while the length call reports the first loaded
  // stem, 2 s.
  EXPECT_NEAR(audio->length, 3.0, 0.01);
  EXPECT_NEAR(svl_get_song_audio_length(audio), 2.0, 0.01);
}

TEST_F(SongAudioTest, StreamGainChangesOnlySlotsHoldingAStream) {
  load_stems({0, 1}, 1.0);
  EXPECT_TRUE(svl_set_song_audio_stream_gain(audio, 1, 0.0f));
  EXPECT_EQ(al_get_audio_stream_gain(audio->stream[1]), 0.0f);
  EXPECT_EQ(al_get_audio_stream_gain(audio->stream[0]), 1.0f);
  EXPECT_TRUE(svl_set_song_audio_stream_gain(audio, 1, 1.0f));
  EXPECT_EQ(al_get_audio_stream_gain(audio->stream[1]), 1.0f);
  // Only slots 0 and 1 hold streams, so slot 2 is refused as surely as the out-of-range slots -1,
  // 15 and SVL_SONG_AUDIO_MAX_STREAMS.
  for (int slot : {-1, 2, 15, SVL_SONG_AUDIO_MAX_STREAMS})
    EXPECT_FALSE(svl_set_song_audio_stream_gain(audio, slot, 0.0f)) << "slot " << slot;
}

TEST_F(SongAudioTest, LoopPointsReachEveryStream) {
  load_stems({0, 2}, 4.0);
  svl_set_song_audio_loop(audio, 1.0, 2.0);
  // Starting at 1.9 s and resting 0.4 s would reach 2.3 s; a position under 2.0 s afterwards shows
  // each stream wrapped back to the 1.0 s loop start.
  svl_set_song_audio_position(audio, 1.9);
  for (int slot : {0, 2}) al_set_audio_stream_playmode(audio->stream[slot], ALLEGRO_PLAYMODE_LOOP);
  ASSERT_TRUE(svl_set_song_audio_playing(audio, true));
  ASSERT_TRUE(wait_until_played(audio));
  al_rest(0.4);
  for (int slot : {0, 2}) EXPECT_LT(al_get_audio_stream_position_secs(audio->stream[slot]), 2.0);
}

}  // namespace
