// The song library in temporary folders: identifiers, the cache file (pruned to the songs
// found, without paths it cannot hold, read as the previous version wrote it), collections,
// sorting and filtering, oversized "song.ini" files, symbolic links, folder trees that
// change under a scan, scans stopped half way, and bad input of every kind (odd cache
// entries, deep and wide empty trees, link loops, what cannot be read).
#include "game/song_list.h"

#include <fcntl.h>     // mkdirat, openat, renameat, unlinkat: folder chains no path can name
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/song.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_home.h"

namespace fs = std::filesystem;

namespace {

// Chart stand-ins with known byte sums (the library only sums the bytes).
const std::string NOTES_384(3, '\x80');       // 3 x 128
const std::string NOTES_256 = "\xff\x01";     // 255 + 1
const std::string NOTES_97 = "a";

struct SONG {
  std::string folder;  // below the library root
  std::string artist;
  std::string title;
  std::string notes;   // bytes of "notes.mid"; no file when empty
  std::string extra;   // more lines for section [song]
};

// Writes a song's folder below `root`.
bool write_song_files(const std::string &root, const SONG &song) {
  std::string folder = root + "/" + song.folder + "/";
  return write_test_file(folder + "song.ini", "[song]\nartist = " + song.artist + "\nname = " + song.title +
                                                  "\n" + song.extra) &&
         (song.notes.empty() || write_test_file(folder + "notes.mid", song.notes));
}

class SongListTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(al_init()); }

  void SetUp() override {
    root = home.path + "/library";
    cache = home.path + "/song_list.cache";
    fs::create_directories(root);
  }

  void TearDown() override { svl_destroy_song_list(list); }

  void write_song(const SONG &song) { ASSERT_TRUE(write_song_files(root, song)); }

  void write_collection(const std::string &folder, const std::string &name) {
    ASSERT_TRUE(write_test_file(root + "/" + folder + "/collection.ini",
                                "[collection]\nname = " + name + "\n"));
  }

  // Builds the library the way the game does: count, create, add, collect, sort.
  void scan(const char *cache_file) {
    svl_destroy_song_list(list);
    int songs = svl_song_list_count_files(root.c_str(), 0);
    int collections = svl_song_list_count_collections(root.c_str(), 0);
    list = svl_create_song_list(cache_file, songs, collections);
    ASSERT_NE(list, nullptr);
    add_root();
    svl_song_list_collect_files(list);
    svl_song_list_sort(list, 0, nullptr);
  }
  void scan() { scan(cache.c_str()); }

  void add_root() {
    ALLEGRO_PATH *folder = al_create_path_for_directory(root.c_str());
    svl_song_list_add_files(list, folder, 0);
    al_destroy_path(folder);
  }

  // Saves the cache file by destroying the list.
  void close_list() {
    svl_destroy_song_list(list);
    list = nullptr;
  }

  const SVL_SONG_LIST_ENTRY *find(const std::string &title) const {
    for (int i = 0; i < list->entries; i++)
      if (title == list->entry[i]->title) return list->entry[i];
    return nullptr;
  }

  std::vector<std::string> visible_titles() const {
    std::vector<std::string> titles;
    for (int i = 0; i < list->visible_entries; i++) titles.push_back(list->entry[i]->title);
    return titles;
  }

  TEMP_HOME home;
  std::string root;
  std::string cache;
  SVL_SONG_LIST *list = nullptr;
};

// --- Identifiers ---

struct ID_CASE {
  const char *artist;
  const char *title;
  uint32_t checksum;
  const char *id;
};

TEST(SongListIdTest, CodeIsThreeCharactersOfArtistAndTitleThenTheUnsignedChecksum) {
  const ID_CASE cases[] = {
      {"B4", "Up", 123456, "b4_up_123456"},
      {"", "X", 0, "___x__0"},
      {"R.E.X", "Go!", 7, "r_ego_7"},
      {"ABBA", "Waterloo", 4294967295u, "abbwat4294967295"},
      {"\xc3\x89t\xc3\xa9", "z", 1, "__tz__1"},  // each byte of a UTF-8 letter is one "_"
  };
  for (const ID_CASE &c : cases) {
    char id[SVL_SONG_LIST_ID_SIZE];
    EXPECT_STREQ(svl_song_list_make_id(c.artist, c.title, c.checksum, id, sizeof id), c.id)
        << c.artist << " / " << c.title;
  }
  char small[5];
  EXPECT_STREQ(svl_song_list_make_id("B4", "Up", 123456, small, sizeof small), "b4_u");
}

TEST_F(SongListTest, EntriesCarryTheirValuesAndTheIdentifierOfTheirChart) {
  write_song({"a", "B4", "Up", NOTES_384, "frets = Sam\ntier = 2\nsort = 7\n"});
  write_song({"b", "R.E.X", "Go!", "", ""});  // no "notes.mid": checksum 0, still listed
  scan();
  ASSERT_EQ(list->entries, 2);
  EXPECT_EQ(list->visible_entries, 2);

  const SVL_SONG_LIST_ENTRY *up = find("Up");
  ASSERT_NE(up, nullptr);
  EXPECT_STREQ(up->artist, "B4");
  EXPECT_STREQ(up->frets, "Sam");
  EXPECT_EQ(up->tier, 2);
  EXPECT_EQ(up->sort, 7);
  EXPECT_EQ(up->checksum, 384u);
  EXPECT_STREQ(up->id, "b4_up_384");
  EXPECT_EQ(up->collection, -1);
  EXPECT_EQ(std::string(al_path_cstr(up->path, '/')), root + "/a/song.ini");

  const SVL_SONG_LIST_ENTRY *go = find("Go!");
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(go->checksum, 0u);
  EXPECT_STREQ(go->id, "r_ego_0");
  EXPECT_EQ(go->tier, 0);

  // The chart tool reports the same identity for a song it sees first.
  uint32_t checksum = 1;
  char id[SVL_SONG_LIST_ID_SIZE];
  ASSERT_TRUE(svl_song_list_identify_song(up->path, nullptr, &checksum, id, sizeof id));
  EXPECT_EQ(checksum, 384u);
  EXPECT_STREQ(id, "b4_up_384");
  ALLEGRO_PATH *missing = al_create_path((root + "/none/song.ini").c_str());
  EXPECT_FALSE(svl_song_list_identify_song(missing, nullptr, &checksum, id, sizeof id));
  al_destroy_path(missing);
}

struct CHART_FILE_CASE {
  const char *title;
  std::string mid;    // "notes.mid"; none when empty
  std::string chart;  // "notes.chart"; none when empty
  uint32_t checksum;
};

TEST_F(SongListTest, ChecksumIsOfNotesMidWhenPresentElseOfNotesChart) {
  const CHART_FILE_CASE cases[] = {
      {"Mid", NOTES_384, "", 384},
      {"Chart", "", NOTES_256, 256},
      {"Both", NOTES_97, NOTES_256, 97},
      {"Neither", "", "", 0},
  };
  for (const CHART_FILE_CASE &c : cases) {
    std::string folder = root + "/" + c.title + "/";
    write_song({c.title, "Band", c.title, c.mid, ""});
    ASSERT_TRUE(c.chart.empty() || write_test_file(folder + "notes.chart", c.chart)) << c.title;
  }
  scan();
  ASSERT_EQ(list->entries, 4) << "a song is listed whatever its chart";
  for (const CHART_FILE_CASE &c : cases) {
    const SVL_SONG_LIST_ENTRY *entry = find(c.title);
    ASSERT_NE(entry, nullptr) << c.title;
    EXPECT_EQ(entry->checksum, c.checksum) << c.title;
    char id[SVL_SONG_LIST_ID_SIZE];
    uint32_t checksum = 1;
    ASSERT_TRUE(svl_song_list_identify_song(entry->path, nullptr, &checksum, id, sizeof id)) << c.title;
    EXPECT_EQ(checksum, c.checksum) << c.title;
    EXPECT_STREQ(id, entry->id) << c.title;
  }
  close_list();

  // The cache keeps a ".chart" song's identity as it keeps any other's, until it is lost.
  ASSERT_TRUE(write_test_file(root + "/Chart/notes.chart", NOTES_97));
  scan();
  EXPECT_EQ(find("Chart")->checksum, 256u);
  close_list();
  ASSERT_TRUE(fs::remove(cache));
  scan();
  EXPECT_EQ(find("Chart")->checksum, 97u);
}

TEST_F(SongListTest, LongValuesAreCutToTheirFields) {
  std::string artist(300, 'a');
  std::string title = std::string(254, 't') + "\xc3\xa9";  // a two-byte letter across the end
  write_song({"long", artist, title, NOTES_97, "frets = " + std::string(200, 'f') + "\n"});
  write_collection("", std::string(400, 'c'));
  scan();
  ASSERT_EQ(list->entries, 1);
  const SVL_SONG_LIST_ENTRY *entry = list->entry[0];
  EXPECT_EQ(std::string(entry->artist), artist.substr(0, 127));
  EXPECT_EQ(std::string(entry->title), std::string(254, 't')) << "no half letter at the end";
  EXPECT_EQ(std::string(entry->frets), std::string(127, 'f'));
  EXPECT_STREQ(entry->id, "aaattt97");
  ASSERT_EQ(list->collections, 1);
  EXPECT_EQ(std::string(list->collection[0]->name), std::string(255, 'c'));
}

// --- The cache ---

TEST_F(SongListTest, CacheKeepsTheIdentifierAfterNotesChangeUntilTheCacheIsLost) {
  write_song({"a", "B4", "Up", NOTES_384, ""});
  scan();
  EXPECT_STREQ(find("Up")->id, "b4_up_384");
  close_list();

  // The written cache: the song's section by path, and the path under the identifier.
  ALLEGRO_CONFIG *written = al_load_config_file(cache.c_str());
  ASSERT_NE(written, nullptr);
  std::string section = root + "/a/song.ini";
  EXPECT_STREQ(al_get_config_value(written, section.c_str(), "checksum"), "384");
  EXPECT_STREQ(al_get_config_value(written, section.c_str(), "id"), "b4_up_384");
  EXPECT_STREQ(al_get_config_value(written, section.c_str(), "Artist"), "B4");
  EXPECT_STREQ(al_get_config_value(written, section.c_str(), "Title"), "Up");
  EXPECT_STREQ(al_get_config_value(written, "b4_up_384", "Path"), section.c_str());
  al_destroy_config(written);

  // A new chart and a new title: the cached checksum and identifier stay.
  write_song({"a", "B4", "Down", NOTES_256, ""});
  scan();
  EXPECT_EQ(find("Down")->checksum, 384u);
  EXPECT_STREQ(find("Down")->id, "b4_up_384");
  close_list();

  // Without the cache file everything is computed again from the current files.
  ASSERT_TRUE(fs::remove(cache));
  scan();
  EXPECT_EQ(find("Down")->checksum, 256u);
  EXPECT_STREQ(find("Down")->id, "b4_dow256");
}

TEST_F(SongListTest, GarbageInTheCacheIsIgnoredOrRecomputed) {
  write_song({"a", "B4", "Up", NOTES_384, ""});
  write_song({"b", "Cy", "Moon", NOTES_97, ""});
  std::string a_section = "[" + root + "/a/song.ini]\n";
  std::string b_section = "[" + root + "/b/song.ini]\n";
  std::string garbage("\x00\xff\x7f[[]]=\n=\r\n\x01\x02 = \x03\n", 20);
  ASSERT_TRUE(write_test_file(cache, garbage + a_section + "checksum = banana\nid = fake1\n" +
                                         b_section + "checksum = 99999999999\n" + garbage));
  scan();
  ASSERT_EQ(list->entries, 2);
  EXPECT_EQ(find("Up")->checksum, 384u);
  EXPECT_STREQ(find("Up")->id, "b4_up_384");
  EXPECT_EQ(find("Moon")->checksum, 97u) << "a checksum beyond 32 bits is no checksum";
  EXPECT_STREQ(find("Moon")->id, "cy_moo97");
  close_list();

  // A well-formed cached section is taken as it is, identifier included.
  ASSERT_TRUE(write_test_file(cache, a_section + "checksum = 5\nid = kept5\n"));
  scan();
  EXPECT_EQ(find("Up")->checksum, 5u);
  EXPECT_STREQ(find("Up")->id, "kept5");
  EXPECT_STREQ(find("Moon")->id, "cy_moo97");
}

TEST_F(SongListTest, ListWithoutCacheUsesTheChecksumOfSongIniOnly) {
  write_song({"a", "B4", "Up", NOTES_384, ""});
  scan(nullptr);
  ASSERT_EQ(list->entries, 1);
  EXPECT_EQ(list->cache, nullptr);
  uint32_t ini_sum = 0;
  for (unsigned char byte : read_test_file(root + "/a/song.ini")) ini_sum += byte;
  EXPECT_EQ(list->entry[0]->checksum, ini_sum);
  EXPECT_STREQ(list->entry[0]->id, "");
  close_list();
  EXPECT_FALSE(fs::exists(cache));
}

// The section names of a cache file, sorted.
std::vector<std::string> cache_sections(const std::string &file) {
  std::vector<std::string> sections;
  ALLEGRO_CONFIG *cache = al_load_config_file(file.c_str());
  if (!cache) return sections;
  ALLEGRO_CONFIG_SECTION *iterator = nullptr;
  for (const char *name = al_get_first_config_section(cache, &iterator); name;
       name = al_get_next_config_section(&iterator)) {
    ALLEGRO_CONFIG_ENTRY *entry = nullptr;
    // The nameless section before the first heading counts only when it holds keys.
    if (*name || al_get_first_config_entry(cache, name, &entry)) sections.push_back(name);
  }
  al_destroy_config(cache);
  std::sort(sections.begin(), sections.end());
  return sections;
}

// 250,000 entries of vanished songs were kept and rewritten at every start.
TEST_F(SongListTest, CacheKeepsOnlyTheSongsTheLastScanFound) {
  write_song({"a", "B4", "Up", NOTES_384, ""});
  write_song({"b", "Cy", "Moon", NOTES_97, ""});
  std::string stale = "junk = before every section\n";
  for (int i = 0; i < 200; i++) {
    std::string path = root + "/gone" + std::to_string(i) + "/song.ini";
    stale += "[" + path + "]\nchecksum = " + std::to_string(i) + "\nid = gone" + std::to_string(i) +
             "\n[gone" + std::to_string(i) + "]\nPath = " + path + "\n";
  }
  ASSERT_TRUE(write_test_file(cache, stale));
  std::string a = root + "/a/song.ini", b = root + "/b/song.ini";

  scan();
  close_list();
  EXPECT_EQ(cache_sections(cache), (std::vector<std::string>{a, b, "b4_up_384", "cy_moo97"}));

  fs::remove_all(root + "/b");
  scan();
  EXPECT_STREQ(find("Up")->id, "b4_up_384");
  close_list();
  EXPECT_EQ(cache_sections(cache), (std::vector<std::string>{a, "b4_up_384"}));
}

// A folder name with a line break made a cache section that split into junk sections,
// added again at every start; one holding a character above U+10FFFF would have made the
// cache unreadable.
TEST_F(SongListTest, SongWhosePathCannotBeStoredIsListedButNotCached) {
  for (const char *folder : {"Bad\nName", "Bad\xf4\x90\x80\x80Name"}) {
    SCOPED_TRACE(folder);
    fs::remove_all(root);
    write_song({"Good", "B4", "Up", NOTES_384, ""});
    write_song({folder, "Cy", "Moon", NOTES_97, ""});
    for (int run = 0; run < 2; run++) {
      scan();
      ASSERT_EQ(list->entries, 2);
      EXPECT_EQ(find("Moon")->checksum, 97u) << "run " << run;
      EXPECT_STREQ(find("Moon")->id, "cy_moo97") << "run " << run;
      close_list();
      EXPECT_EQ(cache_sections(cache), (std::vector<std::string>{root + "/Good/song.ini", "b4_up_384"}))
          << "run " << run;
    }
  }
}

// Allegro's configuration functions never finish comparing names that hold a character
// above U+10FFFF: such a "song.ini" hung the game where the song was loaded. It is not
// text; the scan skips it with one line and loading it for play fails.
TEST_F(SongListTest, SongIniHoldingBytesThatAreNotTextIsSkippedWithOneLine) {
  write_song({"Good", "B4", "Up", NOTES_384, ""});
  std::string bad = root + "/Bad/song.ini";
  ASSERT_TRUE(write_test_file(bad, "[song]\nartist = Cy\nname = Moon\n\xf4\x90\x80\x80" "a = 1\n"
                                   "\xf4\x90\x80\x80" "b = 2\n"));
  testing::internal::CaptureStdout();
  scan();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(list->entries, 1);
  EXPECT_EQ(find("Moon"), nullptr);
  EXPECT_EQ(out, "Skipping \"" + bad + "\": it holds bytes that are not text.\n");
  errno = 0;
  EXPECT_EQ(svl_load_song_ini(bad.c_str(), nullptr), nullptr);
  EXPECT_EQ(errno, EILSEQ);
}

// A "song.ini" of 10 MB took seconds and hundreds of megabytes to load; past 1 MB it is
// not a song file.
struct SIZE_CASE {
  const char *title;
  long size;
  bool listed;
};

TEST_F(SongListTest, SongIniLargerThanTheLimitIsSkippedWithOneLine) {
  const SIZE_CASE cases[] = {
      {"AtTheLimit", SVL_SONG_INI_MAX_BYTES, true},
      {"OneByteOver", SVL_SONG_INI_MAX_BYTES + 1L, false},
  };
  for (const SIZE_CASE &c : cases) {
    std::string ini = "[song]\nartist = Big\nname = " + std::string(c.title) + "\n# ";
    ini += std::string(c.size - ini.size() - 1, 'x') + "\n";
    ASSERT_EQ(static_cast<long>(ini.size()), c.size);
    ASSERT_TRUE(write_test_file(root + "/" + c.title + "/song.ini", ini));
  }
  testing::internal::CaptureStdout();
  scan();
  std::string out = testing::internal::GetCapturedStdout();
  for (const SIZE_CASE &c : cases) EXPECT_EQ(find(c.title) != nullptr, c.listed) << c.title;
  EXPECT_EQ(list->entries, 1);
  EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line: " << out;
  EXPECT_NE(out.find("\"" + root + "/OneByteOver/song.ini\""), std::string::npos) << out;
}

// --- Symbolic links in the library ---

void song_in(const std::string &folder) {
  ASSERT_TRUE(write_test_file(folder + "/song.ini", "[song]\nartist = A\nname = " + folder + "\n"));
}

// A library layout with links; `store` is a folder outside the library.
struct LINK_CASE {
  const char *name;
  void (*build)(const std::string &root, const std::string &store);
  int songs;    // distinct songs
  int folders;  // distinct folders the library reaches, its root included
};
std::ostream &operator<<(std::ostream &out, const LINK_CASE &c) { return out << c.name; }

class SongListLinkTest : public SongListTest, public ::testing::WithParamInterface<LINK_CASE> {};

// Two links to "." made the walk visit 2^depth folders: start-up never ended.
TEST_P(SongListLinkTest, EveryFolderIsWalkedOnceAndEverySongFoundOnce) {
  const LINK_CASE &c = GetParam();
  std::string store = home.path + "/store";
  fs::create_directories(store);
  c.build(root, store);

  EXPECT_EQ(svl_song_list_count_files(root.c_str(), 0), c.songs);
  EXPECT_EQ(svl_song_list_get_folders_walked(), c.folders);
  EXPECT_EQ(svl_song_list_count_collections(root.c_str(), 0), 0);
  EXPECT_EQ(svl_song_list_get_folders_walked(), c.folders);
  scan();
  EXPECT_EQ(svl_song_list_get_folders_walked(), c.folders);
  ASSERT_EQ(list->entries, c.songs);
  std::set<fs::path> songs;
  for (int i = 0; i < list->entries; i++) songs.insert(fs::canonical(al_path_cstr(list->entry[i]->path, '/')));
  EXPECT_EQ(songs.size(), static_cast<size_t>(c.songs)) << "a song was listed twice";
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SongListLinkTest,
    ::testing::Values(
        LINK_CASE{"TwoLinksToItself",
                  [](const std::string &root, const std::string &) {
                    song_in(root + "/s1");
                    song_in(root + "/s2");
                    fs::create_directory_symlink(".", root + "/a");
                    fs::create_directory_symlink(".", root + "/b");
                  },
                  2, 3},
        LINK_CASE{"LinkToAParent",
                  [](const std::string &root, const std::string &) {
                    song_in(root + "/x");
                    song_in(root + "/x/y");
                    fs::create_directory_symlink("../..", root + "/x/y/up");
                  },
                  2, 3},
        LINK_CASE{"CrossedSiblings",
                  [](const std::string &root, const std::string &) {
                    song_in(root + "/p");
                    song_in(root + "/q");
                    fs::create_directory_symlink("../q", root + "/p/to_q");
                    fs::create_directory_symlink("../p", root + "/q/to_p");
                  },
                  2, 3},
        LINK_CASE{"ChainOf30Links",
                  [](const std::string &root, const std::string &store) {
                    fs::create_directory_symlink(store + "/f1", root + "/first");
                    for (int i = 1; i <= 30; i++) {
                      std::string folder = store + "/f" + std::to_string(i);
                      song_in(folder);
                      fs::create_directory_symlink(i < 30 ? store + "/f" + std::to_string(i + 1) : root,
                                                   folder + "/next");
                    }
                  },
                  30, 31}),
    [](const ::testing::TestParamInfo<LINK_CASE> &info) { return info.param.name; });

// --- Sorting and filtering ---

struct SORT_CASE {
  int field;
  const char *filter;
  std::vector<std::string> titles;  // expected order of the visible entries
  int visible;
};

TEST_F(SongListTest, SortsByFieldWithMatchingEntriesFirst) {
  write_song({"1", "bolt", "Zap", NOTES_97, ""});
  write_song({"2", "Bake Sale", "Crumbs", NOTES_97, ""});
  write_song({"3", "The Who", "Baba", NOTES_97, ""});
  write_song({"4", "THE band", "Weight", NOTES_97, ""});
  write_song({"5", "the end", "Alpha", NOTES_97, ""});
  write_song({"6", "bolt", "Arc", NOTES_97, ""});
  scan();
  const SORT_CASE cases[] = {
      {0, nullptr, {"Crumbs", "Arc", "Zap", "Weight", "Alpha", "Baba"}, 6},
      {1, nullptr, {"Alpha", "Arc", "Baba", "Crumbs", "Weight", "Zap"}, 6},
      {0, "the", {"Weight", "Alpha", "Baba"}, 3},
      {0, "THE ", {"Weight", "Alpha", "Baba"}, 3},
      {1, "a", {"Alpha", "Arc"}, 2},
      {0, "", {"Crumbs", "Arc", "Zap", "Weight", "Alpha", "Baba"}, 6},
      {0, "b", {"Crumbs", "Arc", "Zap"}, 3},
      {1, "nothing", {}, 0},
  };
  for (const SORT_CASE &c : cases) {
    svl_song_list_sort(list, c.field, c.filter);
    EXPECT_EQ(list->visible_entries, c.visible) << "filter " << (c.filter ? c.filter : "null");
    EXPECT_EQ(visible_titles(), c.titles) << "filter " << (c.filter ? c.filter : "null");
    EXPECT_EQ(list->entries, 6);
  }
}

struct COMPARE_CASE {
  const char *a;
  const char *b;
  int sign;
};

TEST(SongListTextTest, ComparisonLowersAsciiAndOrdersHighBytesFirst) {
  const COMPARE_CASE cases[] = {
      {"Bake Sale", "bolt", -1},
      {"abc", "ABC", 0},
      {"ab", "abc", -1},
      {"abc", "ab", 1},
      {"\xc3\x89" "cole", "abc", -1},  // bytes 128-255 are negative as signed values
      {"ab", "ab\xc3\x89", -1},         // an ended text orders first even against them
      {"ab\xc3\x89", "ab", 1},
      {"", "", 0},
      {"[", "a", -1},  // "[" lies between upper and lower case; only lower case counts
  };
  for (const COMPARE_CASE &c : cases) {
    int order = svl_song_list_stricmp(c.a, c.b);
    EXPECT_EQ((order > 0) - (order < 0), c.sign) << c.a << " vs " << c.b;
  }
  EXPECT_TRUE(svl_song_list_strmatch("", "anything"));
  EXPECT_TRUE(svl_song_list_strmatch("tHe", "The Who"));
  EXPECT_FALSE(svl_song_list_strmatch("the who?", "The Who"));
  EXPECT_FALSE(svl_song_list_strmatch("x", ""));
}

// --- Collections ---

TEST_F(SongListTest, CollectionTakesSongsBelowItsFolderButNotOfASiblingWithTheSamePrefix) {
  write_collection("rock", "Rock");
  write_song({"rock/a/b", "Deep", "Deep One", NOTES_97, "tier = 1\nsort = 5\n"});
  write_song({"rock/c", "Near", "Near One", NOTES_97, "tier = 0\nsort = 50\n"});
  write_song({"rock/d", "Top", "Top One", NOTES_97, "tier = 2\n"});
  write_song({"rockabilly/x", "Billy", "Billy One", NOTES_97, ""});
  write_song({"loose", "Solo", "Solo One", NOTES_97, ""});
  scan();
  ASSERT_EQ(list->collections, 1);
  EXPECT_STREQ(list->collection[0]->name, "Rock");
  EXPECT_EQ(std::string(al_path_cstr(list->collection[0]->path, '/')), root + "/rock/");
  EXPECT_EQ(find("Deep One")->collection, 0);
  EXPECT_EQ(find("Near One")->collection, 0);
  EXPECT_EQ(find("Billy One")->collection, -1);
  EXPECT_EQ(find("Solo One")->collection, -1);

  svl_song_list_sort_collection(list, 0);
  EXPECT_EQ(list->visible_entries, 3);
  EXPECT_EQ(visible_titles(), (std::vector<std::string>{"Near One", "Deep One", "Top One"}));

  svl_song_list_sort_collection(list, -1);
  EXPECT_EQ(list->visible_entries, 2);
  std::vector<std::string> outside = visible_titles();
  std::sort(outside.begin(), outside.end());
  EXPECT_EQ(outside, (std::vector<std::string>{"Billy One", "Solo One"}));
}

TEST_F(SongListTest, CollectionHoldingEverySongShowsThemAll) {
  write_collection("", "Everything");
  write_song({"x", "A", "One", NOTES_97, "sort = 2\n"});
  write_song({"y/z", "B", "Two", NOTES_97, "sort = 1\n"});
  scan();
  svl_song_list_sort_collection(list, 0);
  EXPECT_EQ(list->visible_entries, list->entries);
  EXPECT_EQ(visible_titles(), (std::vector<std::string>{"Two", "One"}));
}

// --- Folder trees that change under a scan ---

TEST_F(SongListTest, SongsAddedAfterCountingNeverOverrunTheList) {
  write_song({"a", "A", "One", NOTES_97, ""});
  write_song({"b", "B", "Two", NOTES_97, ""});
  write_collection("c", "First");
  int songs = svl_song_list_count_files(root.c_str(), 0);
  int collections = svl_song_list_count_collections(root.c_str(), 0);
  EXPECT_EQ(songs, 2);
  EXPECT_EQ(collections, 1);
  for (const char *folder : {"c/d", "e", "f/g/h"}) write_song({folder, "N", folder, NOTES_97, ""});
  write_collection("f", "Second");
  write_collection("e", "Third");

  list = svl_create_song_list(cache.c_str(), songs, collections);
  ASSERT_NE(list, nullptr);
  add_root();
  EXPECT_EQ(list->entries, 2);
  EXPECT_EQ(list->collections, 1);
  ALLEGRO_PATH *more = al_create_path((root + "/e/song.ini").c_str());
  EXPECT_FALSE(svl_song_list_add_file(list, more, 0));
  al_destroy_path(more);
  svl_song_list_collect_files(list);
  svl_song_list_sort(list, 1, nullptr);
  EXPECT_EQ(list->visible_entries, 2);
}

TEST_F(SongListTest, MissingRootCountsNothingAndAddsNothing) {
  root = home.path + "/no such folder";
  EXPECT_EQ(svl_song_list_count_files(root.c_str(), 0), 0);
  EXPECT_EQ(svl_song_list_count_collections(root.c_str(), 0), 0);
  scan();
  EXPECT_EQ(list->entries, 0);
  EXPECT_EQ(list->visible_entries, 0);
}

// A player removing a song folder while the game starts: after the first song folder is
// walked, one the walk has listed but not yet opened is deleted.
struct VANISHING {
  SVL_SONG_LIST *list;
  std::string root;
  std::string removed;  // the folder deleted, once it is
};

bool remove_a_song_not_yet_read(int, void *data) {
  auto *vanishing = static_cast<VANISHING *>(data);
  if (!vanishing->removed.empty()) return true;
  for (const char *name : {"a", "b", "c"}) {
    std::string folder = vanishing->root + "/" + name + "/";
    bool read = false;
    for (int i = 0; i < vanishing->list->entries; i++)
      read = read || std::string(al_path_cstr(vanishing->list->entry[i]->path, '/')).starts_with(folder);
    if (read) continue;
    fs::remove_all(folder);
    vanishing->removed = name;
    break;
  }
  return true;
}

TEST_F(SongListTest, SongFolderRemovedDuringTheScanIsLeftOut) {
  for (const char *folder : {"a", "b", "c"}) write_song({folder, folder, folder, NOTES_97, ""});
  int songs = svl_song_list_count_files(root.c_str(), 0);
  ASSERT_EQ(songs, 3);
  list = svl_create_song_list(cache.c_str(), songs, 0);
  ASSERT_NE(list, nullptr);

  VANISHING vanishing{list, root, ""};
  svl_song_list_set_progress_proc(remove_a_song_not_yet_read, &vanishing);
  add_root();
  svl_song_list_set_progress_proc(nullptr, nullptr);

  ASSERT_FALSE(vanishing.removed.empty());
  EXPECT_FALSE(fs::exists(root + "/" + vanishing.removed));
  EXPECT_EQ(svl_song_list_get_folders_walked(), 3) << "the root and the two songs left";
  ASSERT_EQ(list->entries, 2);
  EXPECT_EQ(find(vanishing.removed), nullptr);
  EXPECT_FALSE(list->stopped);
  svl_song_list_sort(list, 1, nullptr);
  EXPECT_STREQ(list->entry[0]->id, list->entry[0]->title[0] == 'a' ? "a__a__97" : "b__b__97");
}

// --- Scans stopped half way ---

bool record_progress(int songs_seen, void *data) {
  static_cast<std::vector<int> *>(data)->push_back(songs_seen);
  return true;
}

bool stop_after_first_folder(int songs_seen, void *data) {
  record_progress(songs_seen, data);
  return false;
}

// A window closed during the scan: the half list must not replace the whole cache.
TEST_F(SongListTest, ScanStoppedHalfWayLeavesTheCacheFileAsItWas) {
  for (const char *folder : {"a", "b", "c"}) write_song({folder, folder, folder, NOTES_97, ""});
  scan();
  close_list();
  std::string whole = read_test_file(cache);
  ASSERT_NE(whole.find("c__c__97"), std::string::npos);

  std::vector<int> told;
  svl_song_list_set_progress_proc(record_progress, &told);
  EXPECT_EQ(svl_song_list_count_files(root.c_str(), 0), 3);
  svl_song_list_set_progress_proc(nullptr, nullptr);
  EXPECT_EQ(told, (std::vector<int>{1, 2, 3, 3})) << "after each song folder, then the root";

  told.clear();
  list = svl_create_song_list(cache.c_str(), 3, 0);
  ASSERT_NE(list, nullptr);
  svl_song_list_set_progress_proc(stop_after_first_folder, &told);
  add_root();
  svl_song_list_set_progress_proc(nullptr, nullptr);
  EXPECT_EQ(told, std::vector<int>{1});
  EXPECT_TRUE(list->stopped);
  EXPECT_EQ(list->entries, 1);
  close_list();
  EXPECT_EQ(read_test_file(cache), whole);
}

// --- The cache file of the previous version ---

// "song_list.cache" as the previous version wrote it for the library below (Allegro's
// configuration saver, sections as the walk met the songs), with "@" for the library
// folder. The "song.ini" with a byte order mark gave no values: Allegro's reader keeps
// the mark, so "[song]" is no heading there.
const char PREVIOUS_CACHE[] = R"([______244]
Path=@/Café Ünïcode/song.ini
[@/Café Ünïcode/song.ini]
Artist=
Title=
Frets=
checksum=244
id=______244
[___x__0]
Path=@/No Notes/song.ini
[@/No Notes/song.ini]
Artist=
Title=X
Frets=
checksum=0
id=___x__0
[a__spa1]
Path=@/Equals/song.ini
[@/Equals/song.ini]
Artist=A = B
Title=spaced title
Frets=
checksum=1
id=a__spa1
[r_ego_509]
Path=@/Rock/Deep/Nested/song.ini
[@/Rock/Deep/Nested/song.ini]
Artist=R.E.X
Title=Go!
Frets=
checksum=509
id=r_ego_509
[theson294]
Path=@/Rock/Band - Song/song.ini
[@/Rock/Band - Song/song.ini]
Artist=The Band
Title=Song One
Frets=Ann
checksum=294
id=theson294
)";

std::string with_root(std::string text, const std::string &root) {
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + root.size()))
    text.replace(at, 1, root);
  return text;
}

TEST_F(SongListTest, CacheWrittenByThePreviousVersionIsReadUnchanged) {
  // The songs as they are now: every chart differs from the one the cache was made from
  // (and "No Notes" has one now), so only the cache can give these checksums.
  write_collection("Rock", "Rock Classics");
  write_song({"Rock/Band - Song", "The Band", "Song One", NOTES_384, "frets = Ann\ntier = 2\nsort = 3\ndelay = 100\n"});
  write_song({"Rock/Deep/Nested", "R.E.X", "Go!", NOTES_256, ""});
  ASSERT_TRUE(write_test_file(root + "/Café Ünïcode/song.ini", "\xEF\xBB\xBF[song]\nartist = Café Tacvba\nname = Déjà vu\n"));
  ASSERT_TRUE(write_test_file(root + "/Café Ünïcode/notes.mid", NOTES_97));
  write_song({"No Notes", "", "X", NOTES_97, ""});
  write_song({"Equals", "A = B", "  spaced title  ", NOTES_384, ""});
  const std::string previous = with_root(PREVIOUS_CACHE, root);
  ASSERT_TRUE(write_test_file(cache, previous));

  scan();
  struct EXPECTED {
    const char *folder;
    uint32_t checksum;
    const char *id;
    int collection;
  };
  const EXPECTED expected[] = {
      {"Café Ünïcode", 244, "______244", -1}, {"No Notes", 0, "___x__0", -1},
      {"Equals", 1, "a__spa1", -1},           {"Rock/Deep/Nested", 509, "r_ego_509", 0},
      {"Rock/Band - Song", 294, "theson294", 0},
  };
  std::map<std::string, const SVL_SONG_LIST_ENTRY *> by_path;
  for (int i = 0; i < list->entries; i++) by_path[al_path_cstr(list->entry[i]->path, '/')] = list->entry[i];
  ASSERT_EQ(by_path.size(), std::size(expected));
  for (const EXPECTED &e : expected) {
    const SVL_SONG_LIST_ENTRY *entry = by_path[root + "/" + e.folder + "/song.ini"];
    ASSERT_NE(entry, nullptr) << e.folder;
    EXPECT_EQ(entry->checksum, e.checksum) << e.folder;
    EXPECT_STREQ(entry->id, e.id) << e.folder;
    EXPECT_EQ(entry->collection, e.collection) << e.folder;
  }
  close_list();
  EXPECT_EQ(read_test_file(cache), previous) << "nothing changed, so nothing is written differently";
}

// --- Bad input ---

// A chain of `depth` folders named "d" below `top`, made one level at a time: no path
// could name its bottom.
void make_folder_chain(const std::string &top, int depth) {
  fs::create_directories(top);
  int folder = open(top.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < depth && folder >= 0; i++) {
    mkdirat(folder, "d", 0755);
    int next = openat(folder, "d", O_RDONLY | O_DIRECTORY);
    close(folder);
    folder = next;
  }
  if (folder >= 0) close(folder);
}

// Removes such a chain, which std::filesystem cannot, top and all: the level below the
// top's child is moved up in its place, one level at a time.
void remove_folder_chain(const std::string &top) {
  int folder = open(top.c_str(), O_RDONLY | O_DIRECTORY);
  if (folder < 0) return;
  while (renameat(folder, "d/d", folder, "next") == 0) {
    unlinkat(folder, "d", AT_REMOVEDIR);
    renameat(folder, "next", folder, "d");
  }
  unlinkat(folder, "d", AT_REMOVEDIR);
  close(folder);
  rmdir(top.c_str());
}

// Where the deep chain is made: a scratch folder of this test program.
std::string chain_folder() {
  static TEMP_FOLDER scratch(true);
  return scratch.path + "/deep";
}

// Songs of artist "A" with the chart NOTES_97, one per folder name.
void songs_of_a(const std::string &root, std::initializer_list<const char *> folders) {
  for (const char *folder : folders) write_song_files(root, {folder, "A", folder, NOTES_97, ""});
}

struct BAD_INPUT_CASE {
  const char *name;
  bool unprivileged;  // the scan runs as a user that permissions apply to
  std::string cache;  // the cache file before the scan, "@" standing for the library folder
  void (*build)(const std::string &root);
  void (*tidy)(const std::string &root);  // undoes what the temporary folder cannot remove
  std::vector<std::string> songs;         // "title|id|checksum" of every entry, by title
  std::vector<std::string> sections;      // the saved cache's sections, "@" for the library
  int folders;                            // folders the scan walks, each once
};
void PrintTo(const BAD_INPUT_CASE &c, std::ostream *out) { *out << c.name; }

const std::string TEN_KB(10240, 'k');

// Song b's cached sections, kept while b cannot be read.
const char *const KEPT_B = "[@/b/song.ini]\nchecksum = 5\nid = keptb5\n[keptb5]\nPath = @/b/song.ini\n";

std::vector<BAD_INPUT_CASE> bad_inputs() {
  std::string absurd;
  const std::string checksums[] = {"-1", "+5", "0x10", "1e3", "4294967296", " ", std::string(10240, '9')};
  for (int i = 0; i < 7; i++)
    absurd += "[@/s" + std::to_string(i) + "/song.ini]\nchecksum = " + checksums[i] + "\nid = bogus\n";
  return {
      {"AbsurdChecksumsAreComputedAgain", false,
       absurd + "[@/good/song.ini]\nchecksum = 4294967295\nid = max\n",
       [](const std::string &root) { songs_of_a(root, {"s0", "s1", "s2", "s3", "s4", "s5", "s6", "good"}); },
       nullptr,
       {"good|max|4294967295", "s0|a__s0_97|97", "s1|a__s1_97|97", "s2|a__s2_97|97", "s3|a__s3_97|97",
        "s4|a__s4_97|97", "s5|a__s5_97|97", "s6|a__s6_97|97"},
       {"@/good/song.ini", "@/s0/song.ini", "@/s1/song.ini", "@/s2/song.ini", "@/s3/song.ini", "@/s4/song.ini",
        "@/s5/song.ini", "@/s6/song.ini", "a__s0_97", "a__s1_97", "a__s2_97", "a__s3_97", "a__s4_97", "a__s5_97",
        "a__s6_97"},
       9},
      // A section met twice is one section, its later values winning, as Allegro reads it.
      {"DuplicatedPathsAndIdentifiers", false,
       "[@/a/song.ini]\nchecksum = 5\nid = first5\n[@/b/song.ini]\nchecksum = 7\nid = same7\n"
       "[same7]\nPath = @/b/song.ini\n[@/c/song.ini]\nchecksum = 7\nid = same7\n[@/a/song.ini]\nchecksum = 6\n",
       [](const std::string &root) { songs_of_a(root, {"a", "b", "c"}); },
       nullptr,
       {"a|first5|6", "b|same7|7", "c|same7|7"},
       {"@/a/song.ini", "@/b/song.ini", "@/c/song.ini", "same7"},
       4},
      {"PathsOutsideTheLibraryAreDropped", false,
       "[/elsewhere/song.ini]\nchecksum = 1\nid = else1\n[else1]\nPath = /elsewhere/song.ini\n"
       "[@/../outside/song.ini]\nchecksum = 2\nid = out2\n[@/a/../b/song.ini]\nchecksum = 3\nid = dotted3\n"
       "[relative/song.ini]\nchecksum = 4\n[@/a/song.ini]\nchecksum = 5\nid = kept5\n",
       [](const std::string &root) {
         songs_of_a(root, {"a", "b"});
         songs_of_a(root + "/..", {"outside"});
       },
       nullptr,
       {"a|kept5|5", "b|a__b__97|97"},
       {"@/a/song.ini", "@/b/song.ini", "a__b__97"},
       3},
      {"TenKilobyteValues", false,
       "[@/a/song.ini]\nchecksum = 5\nid = " + TEN_KB + "\nArtist = " + TEN_KB + "\n[" + TEN_KB + "]\n" + TEN_KB +
           " = " + TEN_KB + "\n",
       [](const std::string &root) {
         songs_of_a(root, {"a"});
         write_song_files(root, {"b", "A", std::string(10240, 'T'), NOTES_97, ""});
       },
       nullptr,
       {"a|" + std::string(SVL_SONG_LIST_ID_SIZE - 1, 'k') + "|5",
        std::string(SVL_SONG_LIST_TITLE_SIZE - 1, 'T') + "|a__ttt97|97"},
       {"@/a/song.ini", "@/b/song.ini", "a__ttt97"},
       3},
      // Past the depth limit nothing is opened: the walk neither recurses 10,000 times nor
      // holds 10,000 folders open. (The chain is reached through a link to a scratch
      // folder, which a disk removes faster.)
      {"TenThousandNestedEmptyFolders", false, "",
       [](const std::string &root) {
         songs_of_a(root, {"s"});
         make_folder_chain(chain_folder(), 10000);
         fs::create_directory_symlink(chain_folder(), root + "/deep");
       },
       [](const std::string &) { remove_folder_chain(chain_folder()); },
       {"s|a__s__97|97"},
       {"@/s/song.ini", "a__s__97"},
       3 + SVL_SONG_LIST_MAX_FOLDER_DEPTH - 1},
      // A link to itself is neither a folder nor a file: it is skipped, and the song file
      // behind a looping link keeps its cached sections like any song that cannot be read.
      {"LinksLoopingOnThemselves", false, "[@/s/song.ini]\nchecksum = 5\nid = loop5\n",
       [](const std::string &root) {
         songs_of_a(root, {"a"});
         fs::create_directory_symlink("x", root + "/x");
         fs::create_directories(root + "/s");
         fs::create_symlink("song.ini", root + "/s/song.ini");
       },
       nullptr,
       {"a|a__a__97|97"},
       {"@/a/song.ini", "a__a__97", "@/s/song.ini"},
       3},
      {"UnreadableSongFolder", true, KEPT_B,
       [](const std::string &root) {
         songs_of_a(root, {"a", "b"});
         fs::permissions(root + "/b", fs::perms::none);
       },
       [](const std::string &root) { fs::permissions(root + "/b", fs::perms::owner_all); },
       {"a|a__a__97|97"},
       {"@/a/song.ini", "a__a__97", "@/b/song.ini", "keptb5"},
       2},
      {"UnreadableSongFile", true, KEPT_B,
       [](const std::string &root) {
         songs_of_a(root, {"a", "b"});
         fs::permissions(root + "/b/song.ini", fs::perms::none);
       },
       nullptr,
       {"a|a__a__97|97"},
       {"@/a/song.ini", "a__a__97", "@/b/song.ini", "keptb5"},
       3},
      // Read permission without search permission: the folder lists its names, but
      // nothing in it can be opened.
      {"FolderListedButNotEntered", true, KEPT_B,
       [](const std::string &root) {
         songs_of_a(root, {"a", "b"});
         fs::permissions(root + "/b", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       },
       [](const std::string &root) { fs::permissions(root + "/b", fs::perms::owner_all); },
       {"a|a__a__97|97"},
       {"@/a/song.ini", "a__a__97", "@/b/song.ini", "keptb5"},
       3},
  };
}

class SongListBadInputTest : public SongListTest, public ::testing::WithParamInterface<BAD_INPUT_CASE> {};

TEST_P(SongListBadInputTest, ScanSkipsWhatItCannotReadAndKeepsEveryGoodCacheEntry) {
  const BAD_INPUT_CASE &c = GetParam();
  ASSERT_TRUE(write_test_file(cache, with_root(c.cache, root)));
  c.build(root);
  if (c.unprivileged) {
    ASSERT_TRUE(hand_to_unprivileged_user(home.path));
  }

  // The scan as the game makes it, in a child that may lack the rights of this process.
  CHILD_RESULT child = run_in_child(
      [&] {
        int songs = 0, collections = 0;
        svl_song_list_count_songs_and_collections(root.c_str(), &songs, &collections);
        SVL_SONG_LIST *scanned = svl_create_song_list(cache.c_str(), songs, collections);
        if (!scanned) return 1;
        ALLEGRO_PATH *folder = al_create_path_for_directory(root.c_str());
        svl_song_list_add_files(scanned, folder, 0);
        al_destroy_path(folder);
        std::printf("walked %d\n", svl_song_list_get_folders_walked());
        svl_song_list_collect_files(scanned);
        svl_song_list_sort(scanned, 1, nullptr);
        for (int i = 0; i < scanned->entries; i++)
          std::printf("song %s|%s|%lu\n", scanned->entry[i]->title, scanned->entry[i]->id,
                      static_cast<unsigned long>(scanned->entry[i]->checksum));
        svl_destroy_song_list(scanned);
        return 0;
      },
      c.unprivileged);
  if (c.tidy) c.tidy(root);

  ASSERT_EQ(child.status, 0) << child.out;
  std::vector<std::string> songs;
  int folders = -1;
  std::istringstream lines(child.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("song ")) songs.push_back(line.substr(5));
    if (line.starts_with("walked ")) folders = std::stoi(line.substr(7));
  }
  EXPECT_EQ(songs, c.songs);
  EXPECT_EQ(folders, c.folders);
  std::vector<std::string> sections;
  for (const std::string &section : c.sections) sections.push_back(with_root(section, root));
  std::sort(sections.begin(), sections.end());
  EXPECT_EQ(cache_sections(cache), sections);
}

INSTANTIATE_TEST_SUITE_P(Cases, SongListBadInputTest, ::testing::ValuesIn(bad_inputs()), CASE_NAME());

}  // namespace
