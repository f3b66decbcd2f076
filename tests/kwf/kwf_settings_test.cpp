// Start-up without a display: option slots, the settings file round trip, text the file
// cannot hold, a HOME too long for file names, an unreadable settings file, the data
// folder search, optional audio and the headless flag set.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <allegro5/allegro.h>
#include <allegro5/allegro_audio.h>  // al_is_audio_installed
#include <gtest/gtest.h>

#include "kwf/kwf.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/kwf_session.h"
#include "tests/support/temp_home.h"

namespace fs = std::filesystem;

namespace {

// Start-up without a display still makes the timer and the event queue. The timer is left stopped,
// and the 960 by 540 virtual size is kept even though nothing is drawn.
TEST(KwfSettingsTest, HeadlessStartUpHasNoDisplayAndKeepsTheVirtualSize) {
  KWF_SESSION session("", KWF_HEADLESS | KWF_WANT_KEYBOARD | KWF_KEEP_ASPECT);
  ASSERT_TRUE(session.started);
  EXPECT_EQ(kwf_display, nullptr);
  EXPECT_EQ(kwf_default_view, nullptr);
  EXPECT_TRUE(kwf_flags & KWF_HEADLESS);
  EXPECT_NE(kwf_timer, nullptr);
  EXPECT_FALSE(al_get_timer_started(kwf_timer)) << "the loop starts the timer";
  EXPECT_DOUBLE_EQ(al_get_timer_speed(kwf_timer), 1.0 / 60);
  EXPECT_NE(kwf_queue, nullptr);
  EXPECT_EQ(kwf_virtual_display_width, 960);
  EXPECT_EQ(kwf_virtual_display_height, 540);
  EXPECT_STREQ(kwf_window_title, "Strumvale");
  EXPECT_STREQ(kwf_package_name, "strumvale");
  ASSERT_NE(kwf_developer_name, nullptr);
  EXPECT_GT(std::string(kwf_developer_name).size(), 0u);
  EXPECT_EQ(fs::path(session.settings_file).filename(), "settings.ini");
  EXPECT_EQ(session.settings_file.rfind(session.home.path, 0), 0u) << "settings live below HOME";
  EXPECT_TRUE(fs::is_directory(al_path_cstr(kwf_config_path, '/')));
  EXPECT_TRUE(fs::is_directory(al_path_cstr(kwf_data_path, '/')));
  ALLEGRO_COLOR white = kwf_color_white;
  ALLEGRO_COLOR black = kwf_color_black;
  // Summing the channels checks all four of white's components in one comparison. Black is checked
  // as zero colour with full alpha.
  EXPECT_EQ(white.r + white.g + white.b + white.a, 4.0f);
  EXPECT_EQ(black.r + black.g + black.b, 0.0f);
  EXPECT_EQ(black.a, 1.0f);
}

// Option values are read from their leading digits: "12xyz" gives 12, "abc" gives 0 and "-12"
// gives -12. "Key 64" and "Key 70" lie outside slots 0 to 63 and are not loaded, and a slot the
// file does not name stays 0.
TEST(KwfSettingsTest, OptionSlotsLoadLeadingDigitsAndIgnoreUnknownSlots) {
  KWF_SESSION session(
      "[Options]\n"
      "Key 0 = 1\n"
      "Key 3 = 12xyz\n"
      "Key 5 = abc\n"
      "Key 7 = -12\n"
      "Key 63 = 42\n"
      "Key 64 = 8\n"
      "Key 70 = 9\n"
      "Key 9 = 99999999999\n",
      KWF_HEADLESS);
  ASSERT_TRUE(session.started);
  struct Slot {
    int index;
    int value;
  } slots[] = {{0, 1}, {1, 0}, {3, 12}, {5, 0}, {7, -12}, {9, 2147483647}, {62, 0}, {63, 42}};
  for (const Slot &slot : slots) EXPECT_EQ(kwf_option[slot.index], slot.value) << "slot " << slot.index;

  // Setting an option updates both the slot and the config entry, written as decimal text.
  kwf_set_option(5, 33);
  EXPECT_EQ(kwf_option[5], 33);
  EXPECT_STREQ(al_get_config_value(kwf_config, "Options", "Key 5"), "33");
  // Indexes 64 and -1 are outside the slots, so neither call writes anything. "Key 64" keeps the 8
  // it was loaded with, and no "Key -1" entry appears.
  kwf_set_option(64, 1);
  kwf_set_option(-1, 1);
  EXPECT_EQ(al_get_config_value(kwf_config, "Options", "Key -1"), nullptr);
  EXPECT_STREQ(al_get_config_value(kwf_config, "Options", "Key 64"), "8") << "slot 64 is not ours";
}

// kwf_exit sets kwf_quit and writes the settings file. A fresh start in the same HOME must then
// see the added value, the loaded value and the option slot.
TEST(KwfSettingsTest, ExitSavesSettingsThatTheNextStartReads) {
  std::string settings_file;
  {
    KWF_SESSION session("[Strumvale]\nLibrary Path = /songs\n", KWF_HEADLESS);
    ASSERT_TRUE(session.started);
    settings_file = session.settings_file;
    EXPECT_STREQ(al_get_config_value(kwf_config, "Strumvale", "Library Path"), "/songs");
    al_set_config_value(kwf_config, "Strumvale", "av_delay", "18");
    kwf_set_option(2, 7);
    EXPECT_FALSE(kwf_quit);
    kwf_exit();
    EXPECT_TRUE(kwf_quit);

    // The next run in the same HOME sees everything stored.
    kwf_finish();
    // The second start happens while the session, and with it its HOME, is still in scope, so it
    // reads the file the first run wrote.
    ASSERT_TRUE(kwf_initialize("Strumvale", 960, 540, 60, nullptr, nullptr, KWF_HEADLESS, nullptr));
    EXPECT_FALSE(kwf_quit);
    EXPECT_STREQ(al_get_config_value(kwf_config, "Strumvale", "av_delay"), "18");
    EXPECT_STREQ(al_get_config_value(kwf_config, "Strumvale", "Library Path"), "/songs");
    EXPECT_EQ(kwf_option[2], 7);
  }
}

// The current file interface can open nothing, so kwf_save_config has to reach the disk some other
// way and then put the caller's interface back.
TEST(KwfSettingsTest, SaveConfigWritesToDiskWhateverFileInterfaceIsCurrent) {
  KWF_SESSION session("", KWF_HEADLESS);
  ASSERT_TRUE(session.started);
  // A file interface that can open nothing: saving must still reach the disk.
  static ALLEGRO_FILE_INTERFACE refusing = *al_get_new_file_interface();
  refusing.fi_fopen = [](const char *, const char *) -> void * { return nullptr; };
  al_set_new_file_interface(&refusing);
  al_set_config_value(kwf_config, "KWF", "force_window", "true");
  bool saved = kwf_save_config();
  // The interface is read before the standard one is reinstated, so the check sees what
  // kwf_save_config left behind.
  const ALLEGRO_FILE_INTERFACE *after = al_get_new_file_interface();
  al_set_standard_file_interface();
  EXPECT_TRUE(saved);
  EXPECT_EQ(after, &refusing) << "the caller's file interface is restored";
  EXPECT_NE(read_test_file(session.settings_file).find("force_window"), std::string::npos);
}

// A folder name with a line break, stored as a value, split "settings.ini" into junk
// lines that came back at every start.
struct TEXT_CASE {
  const char *key;
  const char *value;
  bool stored;
};

// A refused value prints exactly one line naming its key in double quotes, while an accepted one
// prints nothing. kwf_is_storable_text must agree with kwf_set_config_text for every case.
TEST(KwfSettingsTest, TextWithControlCharactersIsNeverStored) {
  const TEXT_CASE cases[] = {
      {"Plain", "/music/My Songs", true},
      {"Utf8", "/m\xc3\xbasica/\xe6\x9b\xb2", true},
      {"LineBreak", "/music/Lib\nrary", false},
      {"CarriageReturn", "/music/Lib\rrary", false},
      {"Tab", "/music/Lib\trary", false},
      {"Delete", "/music/Lib\x7frary", false},
      {"CharacterAboveUnicode", "/music/\xf4\x90\x80\x80", false},
  };
  KWF_SESSION session("", KWF_HEADLESS);
  ASSERT_TRUE(session.started);
  for (const TEXT_CASE &c : cases) {
    testing::internal::CaptureStdout();
    bool stored = kwf_set_config_text("Strumvale", c.key, c.value);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(stored, c.stored) << c.key;
    EXPECT_EQ(kwf_is_storable_text(c.value), c.stored) << c.key;
    if (c.stored) {
      EXPECT_EQ(out, "") << c.key;
    } else {
      EXPECT_EQ(out.find('\n'), out.size() - 1) << c.key << ": one line, " << out;
      EXPECT_NE(out.find(std::string("\"") + c.key + "\""), std::string::npos) << out;
    }
  }
  ASSERT_TRUE(kwf_save_config());

  // Loading the saved file on its own shows what really reached the disk. Only the two accepted
  // keys, in order, may be under the section.
  ALLEGRO_CONFIG *saved = al_load_config_file(session.settings_file.c_str());
  ASSERT_NE(saved, nullptr);
  std::vector<std::string> keys;
  ALLEGRO_CONFIG_ENTRY *entry = nullptr;
  for (const char *key = al_get_first_config_entry(saved, "Strumvale", &entry); key;
       key = al_get_next_config_entry(&entry))
    keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"Plain", "Utf8"})) << "no junk keys";
  // The UTF-8 value must come back byte for byte.
  EXPECT_STREQ(al_get_config_value(saved, "Strumvale", "Utf8"), cases[1].value);
  al_destroy_config(saved);
}

// A HOME of `length` bytes below base: folders of at most 200 bytes each.
std::string home_of_length(const std::string &base, size_t length) {
  std::string path = base;
  while (path.size() < length) {
    size_t left = length - path.size();
    // Each step adds "/" and then part - 1 bytes, at most 200. From a base of 20 bytes to a length
    // of 420: the first step adds 201 bytes to reach 221, and the second adds 199 to reach 420.
    size_t part = std::min<size_t>(left, 201);
    // If left were 202, a part of 201 would leave a single byte, which could only be a bare "/".
    // Part drops to 200 so that two bytes remain for "/h".
    if (left - part == 1) part--;  // a folder name needs at least one byte after its "/"
    path += "/" + std::string(part - 1, 'h');
  }
  fs::create_directories(path);
  return path;
}

// The user data folder's path minus HOME's: what the framework adds below HOME.
size_t data_folder_suffix() {
  KWF_SESSION session("", KWF_HEADLESS);
  std::string data_folder = al_path_cstr(kwf_data_path, ALLEGRO_NATIVE_PATH_SEP);
  EXPECT_EQ(data_folder.rfind(session.home.path, 0), 0u) << data_folder;
  // The suffix is the number of bytes the framework appends below HOME to form the user data
  // folder.
  return data_folder.size() - session.home.path.size();
}

// HOME lengths around the longest whose user files still fit 1024-byte names.
struct LONG_HOME_CASE {
  const char *name;
  int extra;  // bytes beyond that longest HOME
  bool kept;
};
// Gives each case a readable name in gtest output.
void PrintTo(const LONG_HOME_CASE &c, std::ostream *out) { *out << c.name; }

class KwfLongHomeTest : public testing::TestWithParam<LONG_HOME_CASE> {};

// A HOME too long for the name buffers used to make every save fail without a word.
TEST_P(KwfLongHomeTest, SaysOnceThatNothingWillBeSaved) {
  const LONG_HOME_CASE &c = GetParam();
  size_t suffix = data_folder_suffix();
  TEMP_HOME base;
  // With extra set to 0, HOME plus the data-folder suffix plus the longest user file name just
  // fills KWF_MAX_TEXT. Any extra byte is one too many.
  size_t length = KWF_MAX_TEXT - KWF_MAX_USER_FILE_NAME - suffix + c.extra;
  std::string home = home_of_length(base.path, length);
  ASSERT_EQ(home.size(), length);
  // kwf_initialize finds its folders through HOME, so the environment must change before it is
  // called.
  setenv("HOME", home.c_str(), 1);
  // Start-up moves the working directory, as the data-folder test shows, so the current one is
  // saved to be restored afterwards.
  std::string old_directory = fs::current_path().string();

  testing::internal::CaptureStdout();
  bool started = kwf_initialize("Strumvale", 960, 540, 60, nullptr, nullptr, KWF_HEADLESS, nullptr);
  // Asked while the framework is still up, before kwf_exit and kwf_finish.
  bool can_keep = kwf_can_keep_user_files();
  // kwf_exit runs inside the capture, so any message printed while saving at exit lands in out.
  kwf_exit();
  std::string out = testing::internal::GetCapturedStdout();
  kwf_finish();
  fs::current_path(old_directory);

  EXPECT_TRUE(started) << "a long HOME is no reason not to play";
  EXPECT_EQ(can_keep, c.kept);
  bool settings_written = false;
  // The settings file lies several folders below HOME, so the whole tree is searched.
  for (const fs::directory_entry &entry : fs::recursive_directory_iterator(home))
    settings_written = settings_written || entry.path().filename() == "settings.ini";
  EXPECT_EQ(settings_written, c.kept);
  if (c.kept) {
    EXPECT_EQ(out, "");
  } else {
    EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line: " << out;
    EXPECT_NE(out.find("Nothing will be saved this run"), std::string::npos) << out;
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, KwfLongHomeTest,
                         testing::Values(LONG_HOME_CASE{"LongestThatFits", 0, true},
                                         LONG_HOME_CASE{"OneByteLonger", 1, false},
                                         LONG_HOME_CASE{"FarTooLong", 400, false}),
                         CASE_NAME());

// As an unprivileged user (root reads everything): a settings file that is there but
// cannot be read was replaced by this run's defaults, losing every stored setting.
TEST(KwfSettingsTest, UnreadableSettingsFileIsKeptAsItIs) {
  TEMP_HOME home;
  // The path is computed for the HOME that TEMP_HOME has just set, before anything is started.
  std::string settings_file = kwf_settings_file_for_home();
  ASSERT_FALSE(settings_file.empty());
  const std::string old_text = "[Strumvale]\nLibrary Path = /music\n";
  ASSERT_TRUE(write_test_file(settings_file, old_text));
  // Only write permission is left, so the owner cannot read the file.
  fs::permissions(settings_file, fs::perms::owner_write);
  // The file is given to an unprivileged user because root would read it regardless of its
  // permissions.
  ASSERT_TRUE(hand_to_unprivileged_user(home.path));
  std::string old_directory = fs::current_path().string();

  CHILD_RESULT child = run_in_child(
      [] {
        if (!kwf_initialize("Strumvale", 960, 540, 60, nullptr, nullptr, KWF_HEADLESS, nullptr)) return 2;
        kwf_exit();
        // The child exits with 2 if start-up failed and 1 if a settings file name is still set. It
        // exits with 0 only when the name was cleared, so nothing will be written over the
        // unreadable file.
        return kwf_config_filename[0] == '\0' ? 0 : 1;
      },
      true);
  fs::current_path(old_directory);
  EXPECT_EQ(child.status, 0) << child.out;
  EXPECT_EQ(child.out.find('\n'), child.out.size() - 1) << "one line: " << child.out;
  EXPECT_NE(child.out.find("\"" + settings_file + "\" cannot be read"), std::string::npos) << child.out;
  // The file's old text must survive the run untouched.
  EXPECT_EQ(read_test_file(settings_file), old_text);
}

TEST(KwfSettingsTest, DataFolderIsFoundFromAnyWorkingDirectory) {
  TEMP_HOME elsewhere;
  std::string program_folder = fs::canonical(STRUMVALE_BUILD_DIR).string();
  ASSERT_TRUE(fs::exists(program_folder + "/data/kwf.dat")) << "the build puts data/ beside the programs";
  struct Case {
    const char *label;
    bool marker_in_start_folder;
    std::string expected_folder;
  } cases[] = {
      {"working directory without data/", false, program_folder},
      {"working directory with data/kwf.dat", true, fs::canonical(elsewhere.path).string()},
  };
  for (const Case &c : cases) {
    std::error_code ignored;
    // This removes the data/ left by the previous case. The error is ignored because the folder is
    // absent on the first pass.
    fs::remove_all(elsewhere.path + "/data", ignored);
    if (c.marker_in_start_folder) {
      ASSERT_TRUE(write_test_file(elsewhere.path + "/data/kwf.dat", ""));
    }
    std::string old_directory = fs::current_path().string();
    fs::current_path(elsewhere.path);
    KWF_SESSION session("", KWF_HEADLESS);
    EXPECT_TRUE(session.started) << c.label;
    // Start-up moves into the folder holding data/kwf.dat. That is the start folder when it has
    // the marker, and the program folder otherwise.
    EXPECT_EQ(fs::current_path().string(), c.expected_folder) << c.label;
    // Set after start-up, since start-up itself has moved the working directory.
    session.old_directory = old_directory;
  }
}

// Starts the framework with audio asked for in a child process (the audio library cannot
// be installed again in a process that already had it) and reports what came up.
void expect_audio_start_up(const char *pulse_server, bool audio_expected) {
  // The threadsafe style runs the child as a fresh execution of the test program rather than a
  // bare fork of a process that may already have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child exits with 0 only if every check holds. Otherwise it prints the reason to standard
  // error and exits with 1.
  EXPECT_EXIT(
      {
        auto fail = [](const char *what) {
          std::fprintf(stderr, "%s\n", what);
          std::exit(1);
        };
        if (pulse_server) setenv("PULSE_SERVER", pulse_server, 1);
        if (!al_init()) fail("no Allegro");
        // Only the sound-server driver is allowed, so that no other device stands in.
        al_set_config_value(al_get_system_config(), "audio", "driver", "pulseaudio");
        KWF_SESSION session("", KWF_HEADLESS | KWF_WANT_AUDIO | KWF_WANT_KEYBOARD);
        if (!session.started) fail("start-up failed");
        if (((kwf_flags & KWF_WANT_AUDIO) != 0) != audio_expected) fail("audio bit wrong");
        if (al_is_audio_installed() != audio_expected) fail("audio installation state wrong");
        if (!(kwf_flags & KWF_WANT_KEYBOARD)) fail("the keyboard did not come up");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(KwfSettingsTest, StartsWithoutAudioWhenNoSoundServerAnswers) {
  // PULSE_SERVER points at a socket that does not exist, so no server answers. Start-up must still
  // succeed, with the audio bit cleared.
  expect_audio_start_up("unix:/nonexistent/strumvale-test/native", false);
}

TEST(KwfSettingsTest, AudioIsUpWhenASoundServerAnswers) {
  // The test is skipped without a sound server. Passing nullptr leaves PULSE_SERVER as the
  // environment has it.
  REQUIRE_SOUND_SERVER();
  expect_audio_start_up(nullptr, true);
}

}  // namespace
