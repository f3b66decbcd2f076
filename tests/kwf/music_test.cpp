// Background music against a real sound server: loop points, looping and gain from the
// settings file beside the music, tracker modules, volume, pause and resume, fades, and
// what stopping, replacing and shutting down do to a fade or a start in progress. Files
// that are not audio end the start cleanly. Also run under ThreadSanitizer.
#include "kwf/music.h"

#include <allegro5/allegro_audio.h>
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "kwf/kwf.h"
#include "tests/support/kwf_session.h"
#include "tests/support/ogg_writer.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_services.h"

namespace {

constexpr double MUSIC_SECONDS = 1.0;    // length of the test music
constexpr double MODULE_SECONDS = 1.28;  // length of the test module
constexpr double POSITION_SLACK = 0.03;

std::string big_endian16(int value) { return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)}; }

// A four-channel tracker module ("M.K."), MODULE_SECONDS long: one looped square-wave
// sample played at the start of its only pattern.
std::string make_test_module() {
  constexpr int SAMPLE_WORDS = 500;
  std::string mod = std::string("test module") + std::string(9, '\0');
  mod += std::string(22, '\0') + big_endian16(SAMPLE_WORDS) + '\0' + '\x40' + big_endian16(0) +
         big_endian16(SAMPLE_WORDS);
  for (int i = 1; i < 31; i++) mod += std::string(22, '\0') + big_endian16(0) + std::string(2, '\0') +
                                     big_endian16(0) + big_endian16(1);
  mod += '\x01';
  mod += '\x7F';
  mod += std::string(128, '\0');
  mod += "M.K.";
  std::string pattern(64 * 4 * 4, '\0');
  pattern[0] = 0x01;                       // sample 1 (high bits), period 428 (C-2)
  pattern[1] = static_cast<char>(0xAC);
  pattern[2] = 0x10;                       // sample 1 (low bits), no effect
  pattern[6] = 0x0F;                       // channel 2: speed 1, so the pattern
  pattern[7] = 0x01;                       // lasts 64 x 20 ms
  mod += pattern;
  for (int i = 0; i < SAMPLE_WORDS * 2; i++) mod += static_cast<char>(i % 50 < 25 ? 64 : -64);
  return mod;
}

// Threads of this process.
int thread_count() {
  int count = 0;
  DIR *tasks = opendir("/proc/self/task");
  if (!tasks) return -1;
  while (dirent *entry = readdir(tasks)) count += entry->d_name[0] != '.';
  closedir(tasks);
  return count;
}

bool wait_for(const std::function<bool()> &condition, double seconds) {
  double start = al_get_time();
  while (!condition()) {
    if (al_get_time() - start > seconds) return false;
    al_rest(0.005);
  }
  return true;
}

// Runs use(kwf_stream) while holding the music mutex, as every user of the stream must.
template <typename USE>
auto with_stream(USE use) {
  al_lock_mutex(kwf_music_mutex);
  auto result = use(kwf_stream);
  al_unlock_mutex(kwf_music_mutex);
  return result;
}

bool has_stream() { return kwf_music_mutex && with_stream([](ALLEGRO_AUDIO_STREAM *s) { return s != nullptr; }); }
float stream_gain() {
  return with_stream([](ALLEGRO_AUDIO_STREAM *s) { return s ? al_get_audio_stream_gain(s) : -1.0f; });
}
double stream_position() {
  return with_stream([](ALLEGRO_AUDIO_STREAM *s) { return s ? al_get_audio_stream_position_secs(s) : -1.0; });
}
uint64_t played_samples() {
  return with_stream([](ALLEGRO_AUDIO_STREAM *s) { return s ? al_get_audio_stream_played_samples(s) : 0; });
}

// A fade clock fed by hand: step() sends one step and returns once the fade has taken
// it (the fade lets go of each step event when the step is done), so a test reads the
// gain after every step without waiting on real time.
struct FED_FADE_CLOCK {
  ALLEGRO_EVENT_SOURCE source;
  ALLEGRO_MUTEX *mutex;
  ALLEGRO_COND *taken;
  // Guarded by mutex.
  double period = 0.0;  // what the last fade asked for
  int starts = 0, stops = 0;
  int sent = 0, let_go = 0;
  KWF_MUSIC_FADE_CLOCK clock = {start, stop, this};

  FED_FADE_CLOCK() : mutex(al_create_mutex()), taken(al_create_cond()) { al_init_user_event_source(&source); }
  ~FED_FADE_CLOCK() {
    al_destroy_user_event_source(&source);
    al_destroy_cond(taken);
    al_destroy_mutex(mutex);
  }
  FED_FADE_CLOCK(const FED_FADE_CLOCK &) = delete;
  FED_FADE_CLOCK &operator=(const FED_FADE_CLOCK &) = delete;

  template <typename USE>
  auto locked(USE use) {
    al_lock_mutex(mutex);
    auto result = use();
    al_unlock_mutex(mutex);
    return result;
  }
  static ALLEGRO_EVENT_SOURCE *start(double period, void *data) {
    auto *fed = static_cast<FED_FADE_CLOCK *>(data);
    fed->locked([&] { fed->period = period; return ++fed->starts; });
    return &fed->source;
  }
  static void stop(ALLEGRO_EVENT_SOURCE *, void *data) {
    auto *fed = static_cast<FED_FADE_CLOCK *>(data);
    fed->locked([&] { return ++fed->stops; });
  }
  static void released(ALLEGRO_USER_EVENT *event) {
    auto *fed = reinterpret_cast<FED_FADE_CLOCK *>(event->data1);
    fed->locked([&] {
      al_broadcast_cond(fed->taken);
      return ++fed->let_go;
    });
  }
  // False when the step was not taken within ten seconds (a fade that no longer listens
  // but was not released).
  bool step() {
    ALLEGRO_EVENT event = {};
    event.user.type = ALLEGRO_GET_EVENT_TYPE('T', 'e', 's', 't');
    event.user.data1 = reinterpret_cast<intptr_t>(this);
    int number = locked([&] { return ++sent; });
    al_emit_user_event(&source, &event, released);
    ALLEGRO_TIMEOUT timeout;
    al_init_timeout(&timeout, 10.0);
    return locked([&] {
      while (let_go < number)
        if (al_wait_cond_until(taken, mutex, &timeout) != 0) break;
      return let_go >= number;
    });
  }
  int started() { return locked([&] { return starts; }); }
  int stopped() { return locked([&] { return stops; }); }
  double asked_period() { return locked([&] { return period; }); }
};

// A framework session with audio in a private HOME, the music files in its folder, and
// fades stepping on a fed clock.
struct MusicTest : ::testing::Test {
  std::unique_ptr<KWF_SESSION> session;
  std::unique_ptr<FED_FADE_CLOCK> fed;
  std::string folder;
  int threads_before = 0;

  void SetUp() override {
    REQUIRE_SOUND_SERVER();
    session = std::make_unique<KWF_SESSION>("", KWF_HEADLESS | KWF_WANT_AUDIO);
    ASSERT_TRUE(session->started);
    ASSERT_TRUE(kwf_flags & KWF_WANT_AUDIO) << "audio did not start";
    folder = session->home.path + "/music/";
    kwf_set_music_volume(1.0f);
    fed = std::make_unique<FED_FADE_CLOCK>();
    kwf_set_music_fade_clock(&fed->clock);
    threads_before = thread_count();
  }
  void TearDown() override {
    kwf_stop_music();
    // Neither a music thread nor a fade is left running, nor a fade's clock.
    if (session) {
      EXPECT_EQ(thread_count(), threads_before);
    }
    kwf_set_music_fade_clock(nullptr);
    if (fed) {
      EXPECT_EQ(fed->stopped(), fed->started());
    }
    fed.reset();
    session.reset();
  }
  std::string write_music(const std::string &name, double seconds = MUSIC_SECONDS, double tone = 440) {
    std::string path = folder + name;
    EXPECT_TRUE(write_test_file(path, make_test_ogg(seconds, tone)));
    return path;
  }
  // Plays the file and waits until it plays (or the start failed).
  void play(const std::string &path) {
    ASSERT_TRUE(kwf_play_music(path.c_str()));
    ASSERT_TRUE(wait_for([] { return kwf_get_music_state() != KWF_MUSIC_LOADING; }, 10));
  }
};

// --- Settings beside the music ------------------------------------------------------

enum class Looping { WHOLE_FILE, LOOP_POINTS, ONCE, NOT_OBSERVED };

struct LOOP_CASE {
  const char *name;
  const char *file;      // the music's file name
  std::string settings;  // its ".ini"; empty: none
  Looping looping;
  float gain;            // the file's gain as taken
  size_t padding = 0;    // bytes of '#' added to the settings (made when the test runs)
};
std::ostream &operator<<(std::ostream &out, const LOOP_CASE &c) { return out << c.name; }

constexpr double LOOP_START = 0.3, LOOP_END = 0.6;

struct MusicSettingsTest : MusicTest, ::testing::WithParamInterface<LOOP_CASE> {};

bool stream_playing() {
  return with_stream([](ALLEGRO_AUDIO_STREAM *s) { return s && al_get_audio_stream_playing(s); });
}

TEST_P(MusicSettingsTest, PlaysAsTheSettingsFileSays) {
  const LOOP_CASE &c = GetParam();
  std::string path = folder + c.file;
  bool module = std::string(c.file).ends_with(".mod");
  if (module) {
    ASSERT_TRUE(write_test_file(path, make_test_module()));
  } else {
    write_music(c.file);
  }
  if (!c.settings.empty()) {
    std::string ini = path.substr(0, path.rfind('.')) + ".ini";
    ASSERT_TRUE(write_test_file(ini, c.settings + std::string(c.padding, '#')));
  }
  play(path);
  ASSERT_EQ(kwf_get_music_state(), KWF_MUSIC_PLAYING);
  EXPECT_FLOAT_EQ(kwf_music_gain, c.gain);
  EXPECT_FLOAT_EQ(stream_gain(), c.gain);
  if (c.looping == Looping::NOT_OBSERVED) return;

  // Watch the decoder's position until it has gone back twice (or, played once, until
  // the stream ends); a slow machine only makes this take longer.
  double length = module ? MODULE_SECONDS : MUSIC_SECONDS;
  double highest = 0.0, lowest_after_wrap = 10.0, previous = 0.0;
  int wraps = 0;
  double start = al_get_time();
  while (al_get_time() - start < 30.0 && wraps < 2) {
    if (c.looping == Looping::ONCE && !stream_playing()) break;
    double position = stream_position();
    if (position < previous - 0.1) wraps++;
    if (wraps > 0) lowest_after_wrap = std::min(lowest_after_wrap, position);
    highest = std::max(highest, position);
    previous = position;
    al_rest(0.002);
  }
  switch (c.looping) {
    case Looping::WHOLE_FILE:
      EXPECT_EQ(wraps, 2);
      EXPECT_GT(highest, length - 0.15);
      EXPECT_TRUE(stream_playing());
      break;
    case Looping::LOOP_POINTS:
      EXPECT_EQ(wraps, 2);
      EXPECT_LE(highest, LOOP_END + POSITION_SLACK);
      EXPECT_GE(lowest_after_wrap, LOOP_START - POSITION_SLACK);
      break;
    case Looping::ONCE:
      EXPECT_EQ(wraps, 0);
      EXPECT_GT(highest, length - 0.15);
      EXPECT_FALSE(stream_playing());
      break;
    case Looping::NOT_OBSERVED:
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Music, MusicSettingsTest,
    ::testing::Values(
        LOOP_CASE{"NoSettingsLoopsTheWholeFile", "boss.ogg", "", Looping::WHOLE_FILE, 1.0f},
        LOOP_CASE{"LoopPointsFromTheSettings", "boss.ogg", "[loop]\nstart = 0.3\nend = 0.6\n",
                  Looping::LOOP_POINTS, 1.0f},
        LOOP_CASE{"OnlyALoopStartLoopsTheWholeFile", "boss.ogg", "[loop]\nstart = 0.3\n",
                  Looping::WHOLE_FILE, 1.0f},
        LOOP_CASE{"LoopEndBeforeItsStartLoopsTheWholeFile", "boss.ogg", "[loop]\nstart = 0.6\nend = 0.3\n",
                  Looping::WHOLE_FILE, 1.0f},
        LOOP_CASE{"LoopingDisabledInAnyCase", "boss.ogg", "[loop]\ndisabled = TRUE\nstart = 0.3\nend = 0.6\n",
                  Looping::ONCE, 1.0f},
        LOOP_CASE{"GainAboveTenIsTen", "boss.ogg", "[settings]\ngain = 25\n", Looping::NOT_OBSERVED, 10.0f},
        LOOP_CASE{"NegativeGainIsZero", "boss.ogg", "[settings]\ngain = -1\n", Looping::NOT_OBSERVED, 0.0f},
        LOOP_CASE{"GainThatIsNoNumberIsOne", "boss.ogg", "[settings]\ngain = loud\n", Looping::NOT_OBSERVED, 1.0f},
        LOOP_CASE{"BinarySettingsMeanDefaults", "boss.ogg", std::string("\x00\xFF[loop\n\x01=\x02\n", 11),
                  Looping::WHOLE_FILE, 1.0f},
        LOOP_CASE{"HugeSettingsAreIgnored", "boss.ogg", "[settings]\ngain=5\n", Looping::NOT_OBSERVED, 1.0f, 2 << 20},
        LOOP_CASE{"ModuleLoopsAsAWhole", "boss.mod", "", Looping::WHOLE_FILE, 1.0f},
        LOOP_CASE{"ModuleTakesItsSettingsToo", "boss.mod", "[settings]\ngain = 0.5\n", Looping::NOT_OBSERVED,
                  0.5f}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Volume, pause and resume -------------------------------------------------------

TEST_F(MusicTest, VolumeTimesTheFileGainIsTheStreamGain) {
  std::string path = write_music("theme.ogg");
  ASSERT_TRUE(write_test_file(folder + "theme.ini", "[settings]\ngain = 2\n"));
  kwf_set_new_music_volume(0.25f);
  EXPECT_FLOAT_EQ(kwf_get_music_volume(), 1.0f);
  play(path);
  EXPECT_FLOAT_EQ(kwf_get_music_volume(), 0.25f);
  EXPECT_FLOAT_EQ(stream_gain(), 0.5f);
  kwf_set_music_volume(0.75f);
  EXPECT_FLOAT_EQ(stream_gain(), 1.5f);
  // The next music starts at the volume set last.
  play(write_music("other.ogg"));
  EXPECT_FLOAT_EQ(stream_gain(), 0.75f);
}

TEST_F(MusicTest, PauseHoldsThePlaybackAndResumeGoesOn) {
  play(write_music("theme.ogg", 3.0));
  ASSERT_TRUE(wait_for([] { return played_samples() > 0; }, 5));
  kwf_pause_music();
  EXPECT_EQ(kwf_get_music_state(), KWF_MUSIC_PAUSED);
  uint64_t held = played_samples();
  al_rest(0.3);
  EXPECT_EQ(played_samples(), held);
  kwf_resume_music();
  EXPECT_EQ(kwf_get_music_state(), KWF_MUSIC_PLAYING);
  EXPECT_TRUE(wait_for([held] { return played_samples() > held; }, 5));
}

TEST_F(MusicTest, WithoutMusicNothingHappens) {
  kwf_pause_music();
  kwf_resume_music();
  kwf_stop_music();
  EXPECT_FALSE(has_stream());
  EXPECT_FALSE(kwf_fade_out_music(1.0f));
  EXPECT_FALSE(kwf_play_music(nullptr));
  EXPECT_FALSE(kwf_play_music(std::string(KWF_MUSIC_PATH_SIZE, 'a').c_str()));
}

// --- Fades --------------------------------------------------------------------------

// Every 1 / step seconds, step = speed / 50, the gain becomes the fade's volume (which
// starts at the music's gain), and then the volume falls by the step; the music stops at
// the step that leaves it at 0 or less.
struct FADE_CASE {
  const char *name;
  float volume;               // the music's gain when the fade starts
  float speed;
  double period;              // seconds between steps the fade asks its clock for
  std::vector<float> gains;   // the gain after each step before the one that stops it
};
std::ostream &operator<<(std::ostream &out, const FADE_CASE &c) { return out << c.name; }

struct MusicFadeTest : MusicTest, ::testing::WithParamInterface<FADE_CASE> {};

TEST_P(MusicFadeTest, StepsOnItsClockAndStopsTheMusic) {
  const FADE_CASE &c = GetParam();
  kwf_set_new_music_volume(c.volume);
  play(write_music("theme.ogg"));
  ASSERT_TRUE(kwf_fade_out_music(c.speed));
  EXPECT_EQ(fed->started(), 1);
  EXPECT_DOUBLE_EQ(fed->asked_period(), c.period);
  for (float gain : c.gains) {
    ASSERT_TRUE(fed->step());
    EXPECT_FLOAT_EQ(stream_gain(), gain);
    EXPECT_EQ(kwf_get_music_state(), KWF_MUSIC_PLAYING);
  }
  ASSERT_TRUE(fed->step());
  EXPECT_EQ(kwf_get_music_state(), KWF_MUSIC_STOPPED);
  EXPECT_FALSE(has_stream());
}

INSTANTIATE_TEST_SUITE_P(
    Music, MusicFadeTest,
    ::testing::Values(
        // step 0.25, a step every 4 s: 1, 0.75, 0.5, 0.25, then 0 stops it (16 s in all).
        FADE_CASE{"QuarterSteps", 1.0f, 12.5f, 4.0, {1.0f, 0.75f, 0.5f}},
        // step 1, every second: the first step sets 1 and stops the music.
        FADE_CASE{"WholeVolumeInOneStep", 1.0f, 50.0f, 1.0, {}},
        // step 0.25 from the music's own gain 0.5: 0.5, then 0.25 stops it.
        FADE_CASE{"FromTheMusicsOwnGain", 0.5f, 12.5f, 4.0, {0.5f}},
        // step 0.02, every 50 s: from 0.06, then 0.04, then 0.02 stops it.
        FADE_CASE{"SlowFadeStepsRarely", 0.06f, 1.0f, 50.0, {0.06f, 0.04f}},
        // step 2000 would come every 0.5 ms; steps come at most every millisecond.
        FADE_CASE{"AtMostAThousandStepsASecond", 1.0f, 100000.0f, 0.001, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(MusicTest, FadeNeedsAPositiveSpeed) {
  play(write_music("theme.ogg"));
  for (float speed : {0.0f, -1.0f, NAN, INFINITY}) EXPECT_FALSE(kwf_fade_out_music(speed)) << speed;
  EXPECT_EQ(fed->started(), 0);
  EXPECT_EQ(kwf_get_music_state(), KWF_MUSIC_PLAYING);
  EXPECT_FLOAT_EQ(stream_gain(), 1.0f);
}

// The fade's volume is not where the last fade left it (0) but the faded music's gain.
TEST_F(MusicTest, EachFadeStartsFromTheGainOfItsMusic) {
  play(write_music("theme.ogg"));
  ASSERT_TRUE(kwf_fade_out_music(50.0f));
  ASSERT_TRUE(fed->step());
  ASSERT_EQ(kwf_get_music_state(), KWF_MUSIC_STOPPED);
  kwf_set_new_music_volume(0.8f);
  play(write_music("other.ogg"));
  ASSERT_TRUE(kwf_fade_out_music(10.0f));  // step 0.2
  ASSERT_TRUE(fed->step());
  EXPECT_FLOAT_EQ(stream_gain(), 0.8f);
  ASSERT_TRUE(fed->step());
  EXPECT_FLOAT_EQ(stream_gain(), 0.6f);
}

// Without a clock of its own a fade steps on an Allegro timer in real time.
TEST_F(MusicTest, DefaultClockStepsInRealTime) {
  kwf_set_music_fade_clock(nullptr);
  // Allegro's timer thread, made by the first timer started, stays for the process.
  ALLEGRO_TIMER *first = al_create_timer(1.0);
  al_start_timer(first);
  al_destroy_timer(first);
  threads_before = thread_count();
  play(write_music("theme.ogg"));
  ASSERT_TRUE(kwf_fade_out_music(100.0f));  // one step of 2, half a second from now
  EXPECT_TRUE(wait_for([] { return kwf_get_music_state() == KWF_MUSIC_STOPPED; }, 10));
  EXPECT_FALSE(has_stream());
  EXPECT_EQ(fed->started(), 0);
}

// Plays a second of music and starts a fade (step 0.25); returns once the fade has
// lowered the gain.
void start_fade(MusicTest &test) {
  test.play(test.write_music("theme.ogg"));
  ASSERT_TRUE(kwf_fade_out_music(12.5f));
  ASSERT_TRUE(test.fed->step());
  ASSERT_TRUE(test.fed->step());
  ASSERT_FLOAT_EQ(stream_gain(), 0.75f);
}

struct ENDING_CASE {
  const char *name;
  void (*end)();  // what ends the music
};
std::ostream &operator<<(std::ostream &out, const ENDING_CASE &c) { return out << c.name; }

struct MusicEndingTest : MusicTest, ::testing::WithParamInterface<ENDING_CASE> {};

// The fade ran on a detached thread and went on setting the gain of a stream that
// stopping (or shutting down) had destroyed.
TEST_P(MusicEndingTest, EndingDuringAFadeEndsTheFadeFirst) {
  start_fade(*this);
  GetParam().end();
  EXPECT_EQ(kwf_get_music_state(), KWF_MUSIC_STOPPED);
  EXPECT_FALSE(has_stream());
  EXPECT_EQ(thread_count(), threads_before);
  EXPECT_EQ(fed->stopped(), 1) << "the fade's clock is released";
}

INSTANTIATE_TEST_SUITE_P(Music, MusicEndingTest,
                         ::testing::Values(ENDING_CASE{"Stopping", kwf_stop_music},
                                           ENDING_CASE{"ShuttingDown", kwf_finish}),
                         [](const auto &info) { return std::string(info.param.name); });

// A fade of the old music went on after the music was replaced: it faded and then
// stopped the new music (through a stream pointer that had been freed meanwhile).
TEST_F(MusicTest, ReplacingDuringAFadeLeavesTheNewMusicAlone) {
  std::string next = write_music("next.ogg", 3.0, 660);
  start_fade(*this);  // three more steps would stop it
  play(next);
  ASSERT_EQ(kwf_get_music_state(), KWF_MUSIC_PLAYING);
  EXPECT_EQ(fed->stopped(), 1) << "the old fade's clock is released";
  for (int i = 0; i < 4; i++) ASSERT_TRUE(fed->step());  // reach no fade any more
  EXPECT_EQ(kwf_get_music_state(), KWF_MUSIC_PLAYING);
  EXPECT_FLOAT_EQ(stream_gain(), 1.0f);
}

// Stopping while the music thread was still opening the file did nothing, and the music
// started afterwards.
TEST_F(MusicTest, StoppingDuringAStartEndsWithNoMusic) {
  std::string path = write_music("theme.ogg");
  for (int attempt = 0; attempt < 5; attempt++) {
    ASSERT_TRUE(kwf_play_music(path.c_str()));
    kwf_stop_music();
    EXPECT_EQ(kwf_get_music_state(), KWF_MUSIC_STOPPED);
    al_rest(0.05);
    EXPECT_EQ(kwf_get_music_state(), KWF_MUSIC_STOPPED);
    EXPECT_FALSE(has_stream());
  }
}

TEST_F(MusicTest, QuickReplacementsEndWithTheLastMusic) {
  std::vector<std::string> paths;
  for (int i = 0; i < 4; i++) paths.push_back(write_music("theme" + std::to_string(i) + ".ogg", 1.0 + i));
  for (const std::string &path : paths) {
    ASSERT_TRUE(kwf_play_music(path.c_str()));
    kwf_pause_music();
    kwf_resume_music();
    kwf_fade_out_music(0.1f);
  }
  play(paths.back());
  ASSERT_EQ(kwf_get_music_state(), KWF_MUSIC_PLAYING);
  double length = with_stream([](ALLEGRO_AUDIO_STREAM *s) { return al_get_audio_stream_length_secs(s); });
  EXPECT_NEAR(length, 4.0, 0.05);
}

// --- Files that are not music -------------------------------------------------------

struct BAD_MUSIC_CASE {
  const char *name;
  const char *file;
  std::string bytes;  // written to the file; "<none>": no file; "<folder>": a folder
  size_t noise_bytes = 0;  // bytes of noise written instead (made when the test runs)
};
std::ostream &operator<<(std::ostream &out, const BAD_MUSIC_CASE &c) { return out << c.name; }

std::string noise(size_t length) {
  std::string bytes;
  uint32_t state = 12345;
  for (size_t i = 0; i < length; i++) {
    state = state * 1103515245u + 12345u;
    bytes += static_cast<char>(state >> 24);
  }
  return bytes;
}

struct BadMusicTest : MusicTest, ::testing::WithParamInterface<BAD_MUSIC_CASE> {};

TEST_P(BadMusicTest, StartEndsStoppedWithNoThreadLeft) {
  const BAD_MUSIC_CASE &c = GetParam();
  std::string path = folder + c.file;
  if (c.bytes == "<folder>") {
    ASSERT_TRUE(write_test_file(path + "/inside.txt", "x"));
  } else if (c.bytes != "<none>") {
    std::string bytes = c.bytes == "<truncated ogg>" ? make_test_ogg(1.0).substr(0, 100)
                        : c.noise_bytes > 0         ? noise(c.noise_bytes)
                                                    : c.bytes;
    ASSERT_TRUE(write_test_file(path, bytes));
  }
  ASSERT_TRUE(kwf_play_music(path.c_str()));
  ASSERT_TRUE(wait_for([] { return kwf_get_music_state() != KWF_MUSIC_LOADING; }, 10));
  EXPECT_EQ(kwf_get_music_state(), KWF_MUSIC_STOPPED);
  EXPECT_FALSE(has_stream());
  // Good music still plays afterwards.
  play(write_music("good.ogg"));
  EXPECT_EQ(kwf_get_music_state(), KWF_MUSIC_PLAYING);
}

INSTANTIATE_TEST_SUITE_P(
    Music, BadMusicTest,
    ::testing::Values(BAD_MUSIC_CASE{"MissingFile", "missing.ogg", "<none>"},
                      BAD_MUSIC_CASE{"AFolder", "folder.ogg", "<folder>"},
                      BAD_MUSIC_CASE{"EmptyFile", "empty.ogg", ""},
                      BAD_MUSIC_CASE{"TextNamedOgg", "text.ogg", "this is not music\n"},
                      BAD_MUSIC_CASE{"TruncatedOgg", "cut.ogg", "<truncated ogg>"},
                      BAD_MUSIC_CASE{"NoiseNamedOgg", "noise.ogg", "", 100000},
                      BAD_MUSIC_CASE{"NoiseNamedWav", "noise.wav", "", 100000},
                      BAD_MUSIC_CASE{"NoiseNamedFlac", "noise.flac", "", 100000},
                      BAD_MUSIC_CASE{"NoiseNamedXm", "noise.xm", "", 100000},
                      BAD_MUSIC_CASE{"NoiseNamedIt", "noise.it", "", 100000},
                      BAD_MUSIC_CASE{"NoiseNamedS3m", "noise.s3m", "", 100000},
                      BAD_MUSIC_CASE{"NoExtension", "music", "", 1000}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MusicWithoutAudio, NothingStarts) {
  KWF_SESSION session("", KWF_HEADLESS);
  ASSERT_TRUE(session.started);
  ASSERT_FALSE(kwf_flags & KWF_WANT_AUDIO);
  EXPECT_FALSE(kwf_play_music("anything.ogg"));
}

// Disabling looping holds for the rest of the process: it runs in a process of its own.
TEST_F(MusicTest, DisabledLoopingPlaysEveryMusicOnceWhateverItsSettings) {
  std::string path = write_music("boss.ogg", 0.5);
  ASSERT_TRUE(write_test_file(folder + "boss.ini", "[loop]\nstart = 0.1\nend = 0.3\n"));
  std::string plain = write_music("plain.ogg", 0.5);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        kwf_disable_music_looping();
        bool all_once = true;
        for (const std::string &music : {path, plain}) {
          play(music);
          // Played once, the stream stops by itself at the end.
          all_once = all_once && kwf_get_music_state() == KWF_MUSIC_PLAYING &&
                     wait_for([] { return !stream_playing(); }, 30);
        }
        kwf_stop_music();
        std::exit(all_once ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
