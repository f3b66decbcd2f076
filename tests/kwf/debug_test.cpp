// Debug log: it can be created and closed, and the logging hook never writes to it.
#include "kwf/debug.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/kwf_canvas.h"
#include "tests/support/temp_home.h"

namespace {

TEST(DebugTest, LogIsCreatedTruncatedAndNeverWrittenByTheHook) {
  TEMP_FOLDER folder;
  std::string log = folder.path + "/debug.log";
  ASSERT_TRUE(write_test_file(log, "old contents"));
  ASSERT_TRUE(kwf_open_debug_log(log.c_str()));
  EXPECT_NE(kwf_debug_file, nullptr);
  kwf_debug_message("svl_game_initialize() enter");
  kwf_debug_message("\t%s %d", "step", 3);
  kwf_close_debug_log();
  EXPECT_EQ(kwf_debug_file, nullptr);
  EXPECT_TRUE(std::filesystem::exists(log));
  EXPECT_EQ(read_test_file(log), "");
  kwf_close_debug_log();  // closing twice is harmless
}

TEST(DebugTest, UncreatableLogFails) {
  TEMP_FOLDER folder;
  EXPECT_FALSE(kwf_open_debug_log((folder.path + "/no/such/folder/debug.log").c_str()));
  EXPECT_EQ(kwf_debug_file, nullptr);
}

}  // namespace
