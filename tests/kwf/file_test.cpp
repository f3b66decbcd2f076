// File services: byte layout and round trips of the float and string encodings, sizes
// and copies, folder walks and folder-tree removal in a temporary folder.
#include "kwf/file.h"

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/kwf_canvas.h"
#include "tests/support/temp_home.h"

namespace fs = std::filesystem;

namespace {

// Allegro is initialised for al_fopen in every test. The single data_file is shared by written and
// open_bytes, so each call overwrites the previous bytes.
struct FileTest : ::testing::Test {
  TEMP_FOLDER folder;
  std::string data_file;
  void SetUp() override {
    ASSERT_TRUE(al_init());
    data_file = folder.path + "/data.bin";
  }
  // Runs write on a fresh file, returns its bytes.
  template <typename Write>
  std::string written(Write write) {
    // If the file cannot be opened, the failure is recorded and "" is returned, so the comparison
    // fails instead of write crashing on null.
    ALLEGRO_FILE *file = al_fopen(data_file.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (!file) return "";
    write(file);
    al_fclose(file);
    return read_test_file(data_file);
  }
  // The caller owns the returned file and must al_fclose it. It can be null, which every caller
  // asserts against.
  ALLEGRO_FILE *open_bytes(const std::string &bytes) {
    EXPECT_TRUE(write_test_file(data_file, bytes));
    return al_fopen(data_file.c_str(), "rb");
  }
};

struct FloatCase {
  float value;
  std::string bytes;
};

TEST_F(FileTest, FloatLayoutAndRoundTrip) {
  // The layout is one length byte followed by the text with six decimals. For example, "1.500000"
  // is 8 characters, giving 0x08, and "123456.125000" is 13, giving 0x0d. All four values are
  // exact in binary, so reading back compares exactly.
  const FloatCase cases[] = {
      {1.5f, std::string("\x08", 1) + "1.500000"},
      {-0.25f, std::string("\x09", 1) + "-0.250000"},
      {0.0f, std::string("\x08", 1) + "0.000000"},
      {123456.125f, std::string("\x0d", 1) + "123456.125000"},
  };
  for (const FloatCase &c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(written([&](ALLEGRO_FILE *f) { EXPECT_TRUE(kwf_fwrite_float(f, c.value)); }), c.bytes);
    ALLEGRO_FILE *file = open_bytes(c.bytes);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(kwf_fread_float(file), c.value);
    al_fclose(file);
  }
}

// 0.1234567 is stored rounded to six decimals as 0.123457. 3e30 comes back within
// EXPECT_FLOAT_EQ's tolerance. The third read finds no length byte and yields 0.
TEST_F(FileTest, FloatsAreRoundedToSixDecimalsAndReadInSequence) {
  std::string bytes = written([](ALLEGRO_FILE *f) {
    kwf_fwrite_float(f, 0.1234567f);
    kwf_fwrite_float(f, 3e30f);
  });
  ALLEGRO_FILE *file = open_bytes(bytes);
  ASSERT_NE(file, nullptr);
  EXPECT_FLOAT_EQ(kwf_fread_float(file), 0.123457f);
  EXPECT_FLOAT_EQ(kwf_fread_float(file), 3e30f);
  EXPECT_EQ(kwf_fread_float(file), 0.0f) << "end of file before the length byte";
  al_fclose(file);
}

// The length byte promises 8 characters but only "2.5" follows. The reader parses the three bytes
// that are there.
TEST_F(FileTest, FloatCutShortReadsWhatIsThere) {
  ALLEGRO_FILE *file = open_bytes(std::string("\x08", 1) + "2.5");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(kwf_fread_float(file), 2.5f);
  al_fclose(file);
}

struct StringCase {
  const char *label;
  const char *text;
  std::string bytes;
  std::string read_back;
};

// Null and "" both write a zero 16-bit length and read back as an empty string, not null. "abc"
// shows the low length byte first. Results are released with free.
TEST_F(FileTest, StringLayoutAndRoundTrip) {
  const StringCase cases[] = {
      {"null writes two zero bytes", nullptr, std::string(2, '\0'), ""},
      {"empty", "", std::string(2, '\0'), ""},
      {"short", "abc", std::string("\x03\x00", 2) + "abc", "abc"},
  };
  for (const StringCase &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(written([&](ALLEGRO_FILE *f) { EXPECT_TRUE(kwf_save_string_f(f, c.text)); }), c.bytes);
    ALLEGRO_FILE *file = open_bytes(c.bytes);
    ASSERT_NE(file, nullptr);
    char *text = kwf_load_string_f(file);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), c.read_back);
    free(text);
    al_fclose(file);
  }
}

// 40000 is 0x9C40, above 32767, so the two length bytes must be read unsigned: 0x40 first, then
// 0x9C. The final 'y' shows the tail arrived. 65536 does not fit in 16 bits, so the save fails and
// writes nothing.
TEST_F(FileTest, LongStringsAboveTheSignedRangeComeBackWhole) {
  std::string long_text(40000, 'x');
  long_text[39999] = 'y';
  std::string bytes =
      written([&](ALLEGRO_FILE *f) { EXPECT_TRUE(kwf_save_string_f(f, long_text.c_str())); });
  ASSERT_EQ(bytes.size(), 40002u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 40000 & 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 40000 >> 8);
  ALLEGRO_FILE *file = open_bytes(bytes);
  ASSERT_NE(file, nullptr);
  char *text = kwf_load_string_f(file);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), long_text);
  free(text);
  al_fclose(file);

  std::string too_long(65536, 'z');
  EXPECT_EQ(written([&](ALLEGRO_FILE *f) { EXPECT_FALSE(kwf_save_string_f(f, too_long.c_str())); }),
            "");
}

// A lone length byte gives null. A length of 5 followed by only two bytes gives back "ab".
TEST_F(FileTest, TruncatedStrings) {
  ALLEGRO_FILE *file = open_bytes(std::string("\x05", 1));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(kwf_load_string_f(file), nullptr) << "file ends inside the length";
  al_fclose(file);

  file = open_bytes(std::string("\x05\x00", 2) + "ab");
  ASSERT_NE(file, nullptr);
  char *text = kwf_load_string_f(file);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), "ab");
  free(text);
  al_fclose(file);
}

// The sixteen bytes include zeros and CR/LF to prove the copy is exact. A missing file reports
// size 0. The 200000-byte file with a marker at 123456 checks that a copy spanning several blocks
// overwrites the earlier copy.
TEST_F(FileTest, SizeAndCopy) {
  std::string bytes("\x00\x01\xff binary\n\r\x00 end", 16);
  std::string source = folder.path + "/source.bin", copy = folder.path + "/copy.bin";
  ASSERT_TRUE(write_test_file(source, bytes));
  EXPECT_EQ(kwf_file_size(source.c_str()), 16u);
  EXPECT_EQ(kwf_file_size((folder.path + "/missing").c_str()), 0u);

  ASSERT_TRUE(kwf_copy_file(source.c_str(), copy.c_str()));
  EXPECT_EQ(read_test_file(copy), bytes);
  std::string big(200000, 'b');
  big[123456] = 'X';
  ASSERT_TRUE(write_test_file(source, big));
  ASSERT_TRUE(kwf_copy_file(source.c_str(), copy.c_str()));
  EXPECT_EQ(read_test_file(copy), big) << "several blocks, and the old copy is replaced";

  EXPECT_FALSE(kwf_copy_file((folder.path + "/missing").c_str(), copy.c_str()));
  EXPECT_FALSE(kwf_copy_file(source.c_str(), (folder.path + "/no/such/folder/x").c_str()));
}

// A tree: a.txt, sub/, sub/b.txt, sub/inner/, sub/inner/c.txt, empty/.
void make_tree(const std::string &root) {
  // write_test_file creates missing parent folders here. A failing ASSERT returns only from this
  // helper, not from the calling test.
  ASSERT_TRUE(write_test_file(root + "/a.txt", "a"));
  ASSERT_TRUE(write_test_file(root + "/sub/b.txt", "b"));
  ASSERT_TRUE(write_test_file(root + "/sub/inner/c.txt", "c"));
  fs::create_directory(root + "/empty");
}

using Report = std::vector<std::pair<std::string, bool>>;

// Callback for kwf_scan_files. It appends each full path and its folder flag to the Report passed
// as data.
void record_entry(const char *name, bool is_folder, void *data) {
  static_cast<Report *>(data)->emplace_back(name, is_folder);
}

TEST_F(FileTest, ScanReportsEveryEntryFoldersBeforeTheirContents) {
  std::string root = folder.path + "/tree";
  make_tree(root);
  // With or without a trailing slash, the same full paths are reported. Only the
  // folders-before-contents order is checked; the rest is compared as a set.
  for (std::string path : {root, root + "/"}) {
    SCOPED_TRACE(path);
    Report report;
    ASSERT_TRUE(kwf_scan_files(path.c_str(), record_entry, false, &report));
    std::set<std::pair<std::string, bool>> seen(report.begin(), report.end());
    std::set<std::pair<std::string, bool>> expected = {
        {root + "/a.txt", false},       {root + "/sub", true},
        {root + "/sub/b.txt", false},   {root + "/sub/inner", true},
        {root + "/sub/inner/c.txt", false}, {root + "/empty", true}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(report.size(), expected.size()) << "each entry exactly once";
    auto position = [&](const std::string &name) {
      for (size_t i = 0; i < report.size(); i++)
        if (report[i].first == name) return i;
      return report.size();
    };
    EXPECT_LT(position(root + "/sub"), position(root + "/sub/inner/c.txt"));
    EXPECT_LT(position(root + "/sub/inner"), position(root + "/sub/inner/c.txt"));
  }
}

TEST_F(FileTest, ScanSkipsDotFoldersWhenNestedAndFailsOnMissingFolders) {
  std::string root = folder.path + "/tree";
  make_tree(root);
  Report report;
  // With the third argument true, a path ending in "/./" reports nothing yet still succeeds. With
  // false, sub is walked, giving b.txt, inner and inner/c.txt, which is 3 entries. The report is
  // still empty from the first call, so the count is the second call's alone.
  EXPECT_TRUE(kwf_scan_files((root + "/sub/./").c_str(), record_entry, true, &report));
  EXPECT_TRUE(report.empty());
  EXPECT_TRUE(kwf_scan_files((root + "/sub/./").c_str(), record_entry, false, &report));
  EXPECT_EQ(report.size(), 3u) << "not nested: the folder itself is walked";
  EXPECT_FALSE(kwf_scan_files((folder.path + "/missing").c_str(), record_entry, false, &report));
}

TEST_F(FileTest, RemoveDirectoryDeletesTheTreeButNotWhatLinksPointAt) {
  std::string root = folder.path + "/tree", outside = folder.path + "/outside";
  make_tree(root);
  ASSERT_TRUE(write_test_file(outside + "/keep.txt", "precious"));
  fs::create_directory_symlink(outside, root + "/sub/link_to_outside");
  fs::create_symlink(outside + "/keep.txt", root + "/file_link");

  Report report;
  ASSERT_TRUE(kwf_scan_files(root.c_str(), record_entry, false, &report));
  // The tree's six entries plus the two links make 8. keep.txt behind the folder link is therefore
  // not reported.
  EXPECT_EQ(report.size(), 8u) << "links are reported, their targets not walked";

  EXPECT_TRUE(kwf_remove_directory(root.c_str()));
  // symlink_status is used so that even a dangling link left at root would count as existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
  EXPECT_EQ(read_test_file(outside + "/keep.txt"), "precious");

  EXPECT_FALSE(kwf_remove_directory((folder.path + "/missing").c_str()));
}

TEST_F(FileTest, RemovingALinkToAFolderRemovesOnlyTheLink) {
  std::string outside = folder.path + "/outside", link = folder.path + "/link";
  ASSERT_TRUE(write_test_file(outside + "/keep.txt", "precious"));
  fs::create_directory_symlink(outside, link);
  // Only the link goes. The folder it points at and its file stay intact.
  EXPECT_TRUE(kwf_remove_directory(link.c_str()));
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  EXPECT_EQ(read_test_file(outside + "/keep.txt"), "precious");
}

}  // namespace
