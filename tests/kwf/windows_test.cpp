// Platform services: Latin-1 to UTF-8, opening addresses through a stand-in desktop handler
// (the address must arrive as one untouched argument), folder listings, and the window icon
// as the X server sees it.
#include "kwf/windows.h"

#include <sys/stat.h>  // the folder's identity, as the system gives it

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <allegro5/allegro.h>
#include <allegro5/allegro_image.h>
#include <gtest/gtest.h>

#include "kwf/kwf.h"
#include "tests/support/kwf_canvas.h"
#include "tests/support/kwf_session.h"
#include "tests/support/temp_home.h"

// Last: Xlib defines macros (None, Status) that clash with the test framework.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <allegro5/allegro_x.h>

namespace fs = std::filesystem;

namespace {

// Latin-1 input, buffer size including the terminator, and the UTF-8 expected.
struct Utf8Case {
  const char *label;
  const char *text;
  size_t size;
  const char *expected;
};

TEST(WindowsTest, Latin1TextBecomesUtf8WithoutSplittingCharacters) {
  // Size counts the terminator: 4 leaves room for 3 bytes, so after "ab" a character needing two
  // bytes does not fit and is dropped whole, never half written. Null text gives an empty string.
  const Utf8Case cases[] = {
      {"plain ASCII", "Strumvale", 64, "Strumvale"},
      {"e acute and y diaeresis", "caf\xe9 \xff", 64, "caf\xc3\xa9 \xc3\xbf"},
      {"cut to size - 1 bytes", "abcdef", 4, "abc"},
      {"a two-byte character that does not fit is left out", "ab\xe9z", 4, "ab"},
      {"room for exactly one two-byte character", "\xe9\xe9", 3, "\xc3\xa9"},
      {"size 1 leaves only the terminator", "abc", 1, ""},
      {"null text", nullptr, 8, ""},
  };
  for (const Utf8Case &c : cases) {
    SCOPED_TRACE(c.label);
    char buffer[64];
    // Prefilled with '#' so a missing terminator shows up as trailing '#' in the comparison.
    memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(kwf_windows_text_to_utf8(c.text, buffer, c.size), buffer);
    EXPECT_STREQ(buffer, c.expected);
  }
  char untouched = '#';
  // Size 0 writes nothing, not even the terminator, and still returns the buffer.
  EXPECT_EQ(kwf_windows_text_to_utf8("abc", &untouched, 0), &untouched);
  EXPECT_EQ(untouched, '#');
}

// A stand-in "xdg-open" first on PATH that records its arguments and exits with a chosen code.
struct FakeOpener {
  // Temporary folder holding bin/xdg-open and the two files the script writes.
  TEMP_FOLDER folder;
  std::string old_path;
  FakeOpener(int exit_code, bool slow = false) {
    const char *path = getenv("PATH");
    old_path = path ? path : "";
    // The script writes its argument count to count and its first argument to argument, sleeps a
    // second if asked, then exits with the chosen code.
    std::string script = "#!/bin/sh\n"
                         "printf '%s' \"$#\" > \"" + folder.path + "/count\"\n"
                         "printf '%s' \"$1\" > \"" + folder.path + "/argument\"\n" +
                         (slow ? "sleep 1\n" : "") + "exit " + std::to_string(exit_code) + "\n";
    std::string opener = folder.path + "/bin/xdg-open";
    EXPECT_TRUE(write_test_file(opener, script));
    // Made executable for the owner so it can be run through PATH.
    fs::permissions(opener, fs::perms::owner_all);
    // Its bin folder goes first on PATH, so this xdg-open is found before any installed one; the
    // destructor puts PATH back.
    setenv("PATH", (folder.path + "/bin:" + old_path).c_str(), 1);
  }
  ~FakeOpener() { setenv("PATH", old_path.c_str(), 1); }
};

TEST(WindowsTest, AddressReachesTheHandlerAsOneUntouchedArgument) {
  FakeOpener opener(0);
  std::string injected = opener.folder.path + "/injected";
  // The address carries shell syntax: separators, command substitution, backquotes, quotes and a
  // pipe. Read by a shell, any of these would split it or run touch.
  std::string url = "http://example.com/?a=1&b=2; touch " + injected + " $(touch " + injected +
                    ") `touch " + injected + "` 'quoted' \"double\" | cat";
  EXPECT_TRUE(kwf_open_url(url.c_str()));
  // Exactly one argument, byte for byte the address, and no file created.
  EXPECT_EQ(read_test_file(opener.folder.path + "/count"), "1");
  EXPECT_EQ(read_test_file(opener.folder.path + "/argument"), url);
  EXPECT_FALSE(fs::exists(injected)) << "part of the address ran as a command";
}

TEST(WindowsTest, FailuresOfTheHandlerAreReported) {
  {
    // Exit code 4: the handler still receives the address, yet the call must report failure.
    FakeOpener opener(4);
    EXPECT_FALSE(kwf_open_url("http://example.com/"));
    EXPECT_EQ(read_test_file(opener.folder.path + "/argument"), "http://example.com/");
  }
  TEMP_FOLDER empty;
  const char *path = getenv("PATH");
  std::string old_path = path ? path : "";
  // PATH names only an empty folder, so no xdg-open can be found.
  setenv("PATH", empty.path.c_str(), 1);
  EXPECT_FALSE(kwf_open_url("http://example.com/")) << "no handler installed";
  setenv("PATH", old_path.c_str(), 1);
  // Empty and null addresses fail as well.
  EXPECT_FALSE(kwf_open_url(""));
  EXPECT_FALSE(kwf_open_url(nullptr));
}

TEST(WindowsTest, LogicTimerIsStoppedWhileTheHandlerRuns) {
  // The timer calls need Allegro started.
  ASSERT_TRUE(al_init());
  FakeOpener opener(0, true);  // the handler takes one second
  ALLEGRO_TIMER *saved = kwf_timer;
  // A 1 ms timer installed as kwf_timer, so its count shows whether it ran while the handler
  // slept; the saved timer is put back at the end.
  kwf_timer = al_create_timer(0.001);
  ASSERT_NE(kwf_timer, nullptr);
  al_start_timer(kwf_timer);
  int64_t before = al_get_timer_count(kwf_timer);
  EXPECT_TRUE(kwf_open_url("http://example.com/"));
  int64_t after = al_get_timer_count(kwf_timer);
  EXPECT_TRUE(al_get_timer_started(kwf_timer)) << "the timer runs again afterwards";
  // A running 1 kHz timer would count about 1000 ticks during the handler's second.
  EXPECT_LT(after - before, 500);
  al_destroy_timer(kwf_timer);
  kwf_timer = saved;
}

// A link, a regular file, a folder and a missing path; only the link counts.
TEST(WindowsTest, SymbolicLinksAreRecognised) {
  TEMP_FOLDER folder;
  std::string file = folder.path + "/file", link = folder.path + "/link";
  ASSERT_TRUE(write_test_file(file, "x"));
  fs::create_symlink(file, link);
  EXPECT_TRUE(kwf_is_symbolic_link(link.c_str()));
  EXPECT_FALSE(kwf_is_symbolic_link(file.c_str()));
  EXPECT_FALSE(kwf_is_symbolic_link(folder.path.c_str()));
  EXPECT_FALSE(kwf_is_symbolic_link((folder.path + "/missing").c_str()));
}

// The identity the system gives what path reaches.
KWF_FILE_IDENTITY identity_of(const std::string &path) {
  // Zeros when stat fails; stat follows links, so a link to a folder gives the target's identity.
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return {0, 0};
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

// Lets EXPECT_TRUE compare identities field by field.
bool operator==(const KWF_FILE_IDENTITY &a, const KWF_FILE_IDENTITY &b) {
  return a.device == b.device && a.inode == b.inode;
}

// A listing longer than one read of the folder (a thousand names of 60 bytes), with every
// kind of entry: each name once, "." and ".." left out, links to folders taken as folders,
// and each folder's identity what the system says of it, also through a link.
TEST(WindowsTest, FolderListingGivesEveryEntryOnceWithItsKindAndIdentity) {
  TEMP_FOLDER folder;
  std::map<std::string, bool> made;  // name, is a folder
  for (int i = 0; i < 1000; i++) {
    // Every 50th entry is a folder: 20 folders among 1000 names, each a number followed by 56
    // letters.
    bool is_folder = i % 50 == 0;
    std::string name = std::to_string(i) + std::string(56, is_folder ? 'd' : 'f');
    if (is_folder)
      fs::create_directory(folder.path + "/" + name);
    else
      ASSERT_TRUE(write_test_file(folder.path + "/" + name, ""));
    made[name] = is_folder;
  }
  // A link to folder 0 must be listed as a folder with that folder's identity; a dangling link and
  // one pointing at itself must be listed as non-folders.
  fs::create_directory_symlink(folder.path + "/0" + std::string(56, 'd'), folder.path + "/to folder");
  fs::create_symlink(folder.path + "/missing", folder.path + "/dangling");
  fs::create_symlink("looping", folder.path + "/looping");
  made["to folder"] = true;
  made["dangling"] = false;
  made["looping"] = false;

  // kwf_open_folder fills identity with the listed folder's own identity.
  KWF_FILE_IDENTITY identity{};
  KWF_FOLDER *listing = kwf_open_folder(folder.path.c_str(), &identity);
  ASSERT_NE(listing, nullptr);
  EXPECT_TRUE(identity == identity_of(folder.path));
  std::map<std::string, bool> listed;
  bool is_folder = false;
  while (const char *name = kwf_read_folder(listing, &is_folder, &identity)) {
    // emplace fails on a repeated name, which catches double listing.
    EXPECT_TRUE(listed.emplace(name, is_folder).second) << name << " listed twice";
    // Identity is checked only for folders.
    if (is_folder) {
      EXPECT_TRUE(identity == identity_of(folder.path + "/" + name)) << name;
    }
  }
  // Reading past the end again still returns null, and a null identity pointer is accepted.
  EXPECT_EQ(kwf_read_folder(listing, &is_folder, nullptr), nullptr) << "the end stays the end";
  kwf_close_folder(listing);
  // Equal maps mean no entry missing, none extra, and no "." or "..".
  EXPECT_EQ(listed, made);
}

TEST(WindowsTest, SubfolderOpensFromItsParentsListing) {
  TEMP_FOLDER folder;
  // write_test_file also creates sub and sub/inner on the way.
  ASSERT_TRUE(write_test_file(folder.path + "/sub/inner/file", "x"));
  ASSERT_TRUE(write_test_file(folder.path + "/plain", "x"));
  KWF_FOLDER *parent = kwf_open_folder(folder.path.c_str(), nullptr);
  ASSERT_NE(parent, nullptr);
  // Cleared so the check below sees the errno set by this call.
  errno = 0;
  EXPECT_EQ(kwf_open_subfolder(parent, "plain", nullptr), nullptr);
  EXPECT_EQ(errno, ENOTDIR);
  KWF_FOLDER *sub = kwf_open_subfolder(parent, "sub", nullptr);
  // The parent is closed before the subfolder is read.
  kwf_close_folder(parent);
  ASSERT_NE(sub, nullptr) << "the parent may be closed first";
  bool is_folder = false;
  KWF_FILE_IDENTITY identity{};
  const char *name = kwf_read_folder(sub, &is_folder, &identity);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "inner");
  EXPECT_TRUE(is_folder);
  EXPECT_TRUE(identity == identity_of(folder.path + "/sub/inner")) << "the device comes down from the parent";
  EXPECT_EQ(kwf_read_folder(sub, &is_folder, &identity), nullptr);
  kwf_close_folder(sub);
}

TEST(WindowsTest, FolderThatCannotBeListedSaysWhy) {
  TEMP_FOLDER folder;
  ASSERT_TRUE(write_test_file(folder.path + "/file", "x"));
  struct CASE {
    std::string path;
    int error;
  };
  // A missing path and a regular file each fail with their own errno.
  for (const CASE &c : {CASE{folder.path + "/missing", ENOENT}, CASE{folder.path + "/file", ENOTDIR}}) {
    errno = 0;
    EXPECT_EQ(kwf_open_folder(c.path.c_str(), nullptr), nullptr) << c.path;
    EXPECT_EQ(errno, c.error) << c.path;
  }
  EXPECT_EQ(kwf_open_folder(nullptr, nullptr), nullptr);
}

// The _NET_WM_ICON property of the window: width, height, then ARGB pixels.
std::vector<unsigned long> window_icon(ALLEGRO_DISPLAY *display) {
  // Empty when X cannot be opened or the property is missing or not 32-bit.
  std::vector<unsigned long> icon;
  // A new X connection of its own, closed before returning.
  Display *x = XOpenDisplay(nullptr);
  if (!x) return icon;
  Atom property = XInternAtom(x, "_NET_WM_ICON", False);
  Atom type;
  int format;
  unsigned long items, remaining;
  unsigned char *data = nullptr;
  // Reads up to 65536 items from the start without deleting the property.
  if (XGetWindowProperty(x, al_get_x_window_id(display), property, 0, 1 << 16, False,
                         XA_CARDINAL, &type, &format, &items, &remaining, &data) == Success &&
      data && format == 32) {
    // Xlib returns 32-bit properties as arrays of long, so on 64-bit systems each pixel sits in
    // the low 32 bits of an unsigned long; hence the masks below.
    auto *values = reinterpret_cast<unsigned long *>(data);
    icon.assign(values, values + items);
  }
  if (data) XFree(data);
  XCloseDisplay(x);
  return icon;
}

TEST(WindowsTest, WindowIconComesFromTheDataFolder) {
  REQUIRE_TEST_DISPLAY();
  KWF_SESSION session("", KWF_WANT_KEYBOARD);
  ASSERT_TRUE(session.started);
  ASSERT_NE(kwf_display, nullptr);

  TEMP_FOLDER folder;
  // 16 by 8 red with one blue top-left pixel, so width, height and pixel order can all be checked.
  ALLEGRO_BITMAP *image = create_filled_bitmap(16, 8, al_map_rgb(255, 0, 0));
  ASSERT_NE(image, nullptr);
  ALLEGRO_STATE state;
  // The target is saved and restored so drawing the pixel does not leave the image as the target.
  al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP);
  al_set_target_bitmap(image);
  al_put_pixel(0, 0, al_map_rgb(0, 0, 255));
  al_restore_state(&state);
  fs::create_directory(folder.path + "/data");
  // Saved as data/test_icon.png; the name passed later has neither folder nor extension.
  ASSERT_TRUE(al_save_bitmap((folder.path + "/data/test_icon.png").c_str(), image));
  al_destroy_bitmap(image);
  fs::current_path(folder.path);  // the session puts the old working folder back

  EXPECT_FALSE(kwf_set_windows_icon("no_such_icon"));
  ASSERT_TRUE(kwf_set_windows_icon("test_icon"));
  // A short pause before a second connection reads the property.
  al_rest(0.1);
  std::vector<unsigned long> icon = window_icon(kwf_display);
  ASSERT_GE(icon.size(), 2u + 16 * 8);
  EXPECT_EQ(icon[0], 16u);
  EXPECT_EQ(icon[1], 8u);
  // ARGB order: opaque blue is 0xFF0000FF and opaque red 0xFFFF0000, the first pixel being the
  // top-left one.
  EXPECT_EQ(icon[2] & 0xFFFFFFFFu, 0xFF0000FFu) << "top-left pixel, blue";
  EXPECT_EQ(icon[3] & 0xFFFFFFFFu, 0xFFFF0000u) << "next pixel, red";

  ALLEGRO_DISPLAY *saved = kwf_display;
  // Without a display the call fails; kwf_display is restored afterwards.
  kwf_display = nullptr;
  EXPECT_FALSE(kwf_set_windows_icon("test_icon")) << "no display, no icon";
  kwf_display = saved;
}

}  // namespace
