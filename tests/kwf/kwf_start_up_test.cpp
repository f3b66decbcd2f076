// Start-up that fails part way gives back everything it made (settings, user folders,
// timer, queue, display, default view) and can be called again. Each case runs in a
// process of its own: Allegro keeps its first display connection and audio set-up for
// good, and the sanitizer build's leak checker looks at that process when it ends.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <allegro5/allegro.h>
#include <allegro5/allegro_audio.h>  // al_is_audio_installed
#include <gtest/gtest.h>

#include "kwf/kwf.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_services.h"

namespace {

constexpr int GAME_FLAGS = 335;  // keyboard, mouse, joystick, audio, keep aspect, touch
constexpr const char *NO_SOUND_SERVER = "unix:/nonexistent/strumvale-test/native";

struct FAILURE_CASE {
  const char *name;
  bool display;              // an X display answers
  bool sound_server;         // a sound server answers
  bool blocked_settings;     // a file stands where the settings folder belongs
  double ticks_per_second;
  int flags;
  const char *message;       // the line start-up prints
};
void PrintTo(const FAILURE_CASE &c, std::ostream *out) { *out << c.name; }

// What the framework still holds, by name; empty when nothing.
std::string held() {
  std::string names;
  auto note = [&](bool kept, const char *name) {
    if (kept) names += std::string(" ") + name;
  };
  note(kwf_timer, "timer");
  note(kwf_queue, "queue");
  note(kwf_display, "display");
  note(kwf_default_view, "default-view");
  note(kwf_config, "settings");
  note(kwf_config_filename[0], "settings-file-name");
  note(kwf_config_path, "settings-folder");
  note(kwf_data_path, "data-folder");
  note(kwf_temp_path, "temporary-folder");
  note(kwf_developer_name, "organisation-name");
  note(kwf_package_name, "package-name");
  note(kwf_flags != 0, "flags");
  return names;
}

// Sets the case up, fails start-up, checks, starts again; the process's exit code: 0
// when all held, else 1 with the reason on standard error.
int fail_then_start_again(const FAILURE_CASE &c) {
  TEMP_HOME home;
  unsetenv("XDG_CONFIG_HOME");
  if (c.blocked_settings && !write_test_file(home.path + "/.config", "not a folder")) return 1;
  if (!c.display) unsetenv("DISPLAY");
  if (!c.sound_server) setenv("PULSE_SERVER", NO_SOUND_SERVER, 1);
  if (!al_init()) return 1;
  // Only the sound-server driver, so that no other audio device stands in.
  al_set_config_value(al_get_system_config(), "audio", "driver", "pulseaudio");

  testing::internal::CaptureStdout();
  bool started = kwf_initialize("Strumvale", 960, 540, c.ticks_per_second, nullptr, nullptr,
                                c.flags, nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  std::string kept = held();
  int result = 0;
  auto check = [&](bool holds, const std::string &what) {
    if (!holds) {
      std::fprintf(stderr, "%s\n", what.c_str());
      result = 1;
    }
  };
  check(!started, "start-up did not fail");
  check(out.find(std::string(c.message) + "\n") != std::string::npos, "printed: " + out);
  check(kept.empty(), "still held after the failure:" + kept);
  // Audio is Allegro's to uninstall at exit, and tells whether the case was set up right.
  check(al_is_audio_installed() == (c.sound_server && (c.flags & KWF_WANT_AUDIO)),
        "audio was not as the case asks");
  if (!started) {
    testing::internal::CaptureStdout();
    started = kwf_initialize("Strumvale", 960, 540, 60, nullptr, nullptr, c.flags | KWF_HEADLESS,
                             nullptr);
    testing::internal::GetCapturedStdout();
    check(started, "the next start-up failed");
    check(kwf_timer && kwf_queue && kwf_config, "the next start-up is missing parts:" + held());
    kwf_finish();
  }
  return result;
}

class KwfStartUpTest : public testing::TestWithParam<FAILURE_CASE> {};

TEST_P(KwfStartUpTest, FailureReleasesWhatWasMadeAndStartUpWorksAgain) {
  const FAILURE_CASE &c = GetParam();
  if (c.sound_server) REQUIRE_SOUND_SERVER();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(fail_then_start_again(c)), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(
    FailurePoints, KwfStartUpTest,
    ::testing::Values(
        FAILURE_CASE{"NoTickRate", true, false, false, 0.0, KWF_HEADLESS, "Failed to create timer!"},
        FAILURE_CASE{"NoDisplayAndAudioRefused", false, false, false, 60.0, GAME_FLAGS,
                     "Failed to create display!"},
        // Audio was installed, sample voices reserved and codecs started before the
        // display failed.
        FAILURE_CASE{"NoDisplayWithAudioUp", false, true, false, 60.0, GAME_FLAGS, "Failed to create display!"},
        // No settings folder could be made, so the settings started empty.
        FAILURE_CASE{"NoDisplayAndUnwritableSettingsFolder", false, false, true, 60.0, GAME_FLAGS,
                     "Failed to create display!"}),
    CASE_NAME());

}  // namespace
