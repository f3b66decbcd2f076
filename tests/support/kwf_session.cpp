// Test support: framework start-up and shut-down around one test.
#include "tests/support/kwf_session.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "kwf/kwf.h"
#include "kwf/resource.h"

namespace fs = std::filesystem;

namespace {

void clear_input_state() {
  std::memset(kwf_key, 0, sizeof kwf_key);
  kwf_clear_keys();
  for (KWF_TOUCH &touch : kwf_touch) touch = KWF_TOUCH{};
  std::memset(kwf_mouse_button, 0, sizeof kwf_mouse_button);
  kwf_real_mouse_x = kwf_real_mouse_y = kwf_mouse_z = 0;
  kwf_mouse_x = kwf_mouse_y = 0;
  kwf_mouse_hidden = kwf_mouse_moved = false;
  kwf_need_redraw = false;
  kwf_halted = 0;
  kwf_event_handler_proc = nullptr;
  kwf_queued_call_proc = nullptr;
  kwf_queued_call_data = nullptr;
  for (int &option : kwf_option) option = 0;
}

// What `read` finds after a headless start-up in the current HOME; empty when it fails.
std::string after_headless_start(std::string (*read)()) {
  // Start-up may move to the data folder; the caller's folder counts for the real start.
  std::string old_directory = fs::current_path().string();
  std::string found;
  if (kwf_initialize("Strumvale", 960, 540, 60, nullptr, nullptr, KWF_HEADLESS, nullptr))
    found = read();
  kwf_finish();
  std::error_code ignored;
  fs::current_path(old_directory, ignored);
  return found;
}

}  // namespace

std::string kwf_settings_file_for_home() {
  return after_headless_start([] { return std::string(kwf_config_filename); });
}

std::string kwf_data_folder_for_home() {
  return after_headless_start(
      [] { return std::string(al_path_cstr(kwf_data_path, ALLEGRO_NATIVE_PATH_SEP)); });
}

KWF_SESSION::KWF_SESSION(const std::string &settings, int flags)
    : old_directory(fs::current_path().string()) {
  settings_file = kwf_settings_file_for_home();
  EXPECT_FALSE(settings_file.empty());
  std::error_code ignored;
  fs::remove(settings_file, ignored);
  if (!settings.empty()) {
    EXPECT_TRUE(write_test_file(settings_file, settings));
  }
  clear_input_state();
  started = kwf_initialize("Strumvale", 960, 540, 60, nullptr, nullptr, flags, nullptr);
  // The virtual X server shared by parallel tests, busy drawing for another test,
  // now and then turns away a window (seen about once in a thousand starts under heavy
  // load): one more start after a pause, said on the test's output.
  if (!started && !(flags & KWF_HEADLESS)) {
    std::fprintf(stderr, "The display was refused once; starting again.\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    started = kwf_initialize("Strumvale", 960, 540, 60, nullptr, nullptr, flags, nullptr);
  }
}

KWF_SESSION::~KWF_SESSION() {
  kwf_finish();
  clear_input_state();
  std::error_code ignored;
  fs::current_path(old_directory, ignored);
}

void KwfResourceFileTest::SetUp() {
  session = std::make_unique<KWF_SESSION>("", KWF_HEADLESS);
  ASSERT_TRUE(session->started);
  entries_before = kwf_resources;
}

void KwfResourceFileTest::TearDown() {
  EXPECT_EQ(kwf_resources, entries_before) << "resource entries left behind";
  session.reset();
}

std::string KwfResourceFileTest::file(const std::string &name) const { return folder.path + "/" + name; }
