// Configuration tables side by side with Allegro's configuration loader and saver: odd
// files read to the same sections, keys, values and comments, and written back to the
// same bytes, also after the same changes; files too large, missing or without a size,
// and text Allegro could never compare, for the table and for Allegro's loader alike.
#include "kwf/config_table.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <allegro5/allegro.h>
#include <gtest/gtest.h>

#include "kwf/handle.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_home.h"

namespace fs = std::filesystem;

namespace {

using ConfigPtr = KWF_HANDLE<ALLEGRO_CONFIG, al_destroy_config>;
using TablePtr = KWF_HANDLE<KWF_CONFIG_TABLE, kwf_destroy_config_table>;

struct ODD_FILE {
  const char *name;
  std::string text;
};
void PrintTo(const ODD_FILE &c, std::ostream *out) { *out << c.name; }

// A section long enough to be indexed, its keys repeated and comments between them.
std::string many_keys() {
  std::string text = "[s]\n";
  for (int i = 0; i < 60; i++) text += "key" + std::to_string(i % 25) + " = " + std::to_string(i) + "\n# c\n";
  return text + "k = last\n";
}

const std::vector<ODD_FILE> &odd_files() {
  static const std::vector<ODD_FILE> files = {
      {"Comments", "# first\n[s]\n# second\nk = v\n   # indented\n#\n"},
      {"SpacesAroundKeysAndValues", "[s]\n   key   =   a  value  \n\tk2\t=\tv2\t\n\v\fk3\f=\v3\n"},
      {"DuplicateKeys", "[s]\nk = 1\nj = 2\nk = 3\n"},
      {"SectionRepeated", "[a]\nx = 1\n[b]\ny = 2\n[a]\nz = 3\nx = 4\n# back in a\n"},
      {"NoFinalNewline", "[s]\nk = v"},
      {"CrLf", "[s]\r\nk = v\r\n\r\n# c\r\nj =\r\n"},
      {"LoneCarriageReturns", "[s]\rk = v\rj = w\r"},
      {"Utf8Bom", "\xEF\xBB\xBF[song]\nartist = A\nname = B\n"},
      {"EmptyValues", "[s]\nk =\nj =    \n= v\n=\n"},
      {"KeyWithoutEquals", "[s]\njust a key\n  another  \n"},
      {"EqualsInValue", "[s]\nk = = v = w\n"},
      {"HashOrSemicolonInsideLines", "[s]\nk = v # not a comment\n; semi = 1\n"},
      {"VeryLongLines", "[" + std::string(5000, 's') + "]\n" + std::string(3000, 'k') + " = " +
                            std::string(100000, 'v') + "\n"},
      {"KeysBeforeAnySection", "g = 1\n# global\n\n[s]\nk = v\n"},
      {"EmptyHeadingIsTheNamelessSection", "[s]\nk = v\n[]\ng = 2\n[s]\nj = 3\n"},
      {"OddBrackets", "[a]b]c\nq = 1\n[no close\nr = 2\n[\ns = 3\n  [ spaced ]  \nt = 4\n"},
      {"ZeroByteHidesItsLineBreak", std::string("[s]\nk = ab\0cd\nm = 1\nn = 2\n", 26)},
      {"ZeroByteInALaterPiece", "[s]\nk = " + std::string(130, 'x') + std::string("\0", 1) + "yy\nn = 2\n"},
      {"ZeroBytesOnly", std::string(300, '\0')},
      {"ControlAndHighBytes", "[s\x01]\nk = \x01\x7f\xff\xc3\xa9\n\x0e key \x1f = v\n"},
      {"UnicodeSpacesAreKept", "[s]\nk = \xc2\xa0v\xe3\x80\x80\n"},
      // Allegro reads every malformed UTF-8 sequence as the same character: these names
      // are one name each to it, the first spelling kept. Overlong, cut short, stray
      // continuation bytes, a lead byte followed by another lead byte.
      {"MalformedUtf8NamesAreOneName",
       "\xe7ong=1\n\xefong=2\n\xff\x80k=3\n\xfek=4\n\xc0\xafx=5\n\xc1\xbfx=6\n[\xe7\xc3\xa9]\n"
       "a=1\n[\xf5\xc3\xa9]\na=2\n[\xf0\x9f\x8e]\nb=1\n[\xf0\x9f\x8e\xb8]\nb=2\n[\xc3]\nc=1\n"},
      {"ManyKeysInOneSection", many_keys()},
      {"EmptyFile", ""},
      {"BlankLinesOnly", "\n\n  \n\t\n"},
  };
  return files;
}

class ConfigTableTest : public ::testing::TestWithParam<ODD_FILE> {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(al_init()); }

  void SetUp() override {
    file = home.path + "/odd.ini";
    ASSERT_TRUE(write_test_file(file, GetParam().text));
  }

  std::string allegro_saved(const ALLEGRO_CONFIG *config) {
    std::string path = home.path + "/allegro.ini";
    EXPECT_TRUE(al_save_config_file(path.c_str(), config));
    return read_test_file(path);
  }

  std::string table_saved(const KWF_CONFIG_TABLE *table) {
    std::string path = home.path + "/table.ini";
    EXPECT_TRUE(kwf_save_config_table(path.c_str(), table));
    return read_test_file(path);
  }

  TEMP_HOME home;
  std::string file;
};

TEST_P(ConfigTableTest, ReadsWhatAllegroReadsAndSavesTheSameBytes) {
  ConfigPtr config(al_load_config_file(file.c_str()));
  TablePtr table(kwf_load_config_table(file.c_str(), -1, nullptr));
  ASSERT_NE(config, nullptr);
  ASSERT_NE(table, nullptr);

  std::vector<std::string> sections;
  ALLEGRO_CONFIG_SECTION *section_iterator = nullptr;
  for (const char *section = al_get_first_config_section(config.get(), &section_iterator); section;
       section = al_get_next_config_section(&section_iterator)) {
    sections.push_back(section);
    ALLEGRO_CONFIG_ENTRY *entry_iterator = nullptr;
    for (const char *key = al_get_first_config_entry(config.get(), section, &entry_iterator); key;
         key = al_get_next_config_entry(&entry_iterator)) {
      const char *value = kwf_get_config_table_value(table.get(), section, key);
      ASSERT_NE(value, nullptr) << "[" << section << "] " << key;
      EXPECT_STREQ(value, al_get_config_value(config.get(), section, key)) << "[" << section << "] " << key;
    }
  }
  std::vector<std::string> table_sections;
  for (int i = 0; i < kwf_get_config_table_section_count(table.get()); i++)
    table_sections.push_back(kwf_get_config_table_section_name(table.get(), i));
  EXPECT_EQ(table_sections, sections);
  EXPECT_EQ(kwf_get_config_table_value(table.get(), "s", "no such key"), nullptr);
  EXPECT_EQ(kwf_get_config_table_value(table.get(), "no such section", "k"), nullptr);

  EXPECT_EQ(table_saved(table.get()), allegro_saved(config.get()));
}

// The changes a song scan makes, applied to both: values set in place, new keys and
// sections at the end, sections removed and made again, white space around values cut.
TEST_P(ConfigTableTest, SameChangesGiveTheSameBytes) {
  ConfigPtr config(al_load_config_file(file.c_str()));
  TablePtr table(kwf_load_config_table(file.c_str(), -1, nullptr));
  ASSERT_NE(config, nullptr);
  ASSERT_NE(table, nullptr);
  struct CHANGE {
    const char *section;  // null: the nameless section
    const char *key;      // null: remove the section
    const char *value;
  };
  const CHANGE changes[] = {
      {"s", "k", "new value"},     {"s", "added", "  spaced  "}, {"fresh", "a", "1"},
      {"a", nullptr, nullptr},     {"a", "x", "again"},          {nullptr, "g", "\tglobal "},
      {"s", " key spaced ", "v"},  {"fresh", "a", "2"},          {"", nullptr, nullptr},
      {"s", "k", ""},              {"b", nullptr, nullptr},      {"[odd]", "=", "]"},
  };
  for (const CHANGE &change : changes) {
    if (change.key) {
      al_set_config_value(config.get(), change.section, change.key, change.value);
      EXPECT_TRUE(kwf_set_config_table_value(table.get(), change.section, change.key, change.value));
      EXPECT_STREQ(kwf_get_config_table_value(table.get(), change.section, change.key),
                   al_get_config_value(config.get(), change.section, change.key));
    } else {
      EXPECT_EQ(kwf_remove_config_table_section(table.get(), change.section),
                al_remove_config_section(config.get(), change.section))
          << change.section;
    }
  }
  EXPECT_EQ(table_saved(table.get()), allegro_saved(config.get()));
}

INSTANTIATE_TEST_SUITE_P(OddFiles, ConfigTableTest, ::testing::ValuesIn(odd_files()), CASE_NAME());

// Both loaders, as one call: the table, and Allegro's loader over the same reading.
struct LOADER {
  const char *name;
  std::function<bool(const char *filename, int64_t max_bytes, bool *too_large)> loads;
};

const LOADER LOADERS[] = {
    {"table",
     [](const char *filename, int64_t max_bytes, bool *too_large) {
       return TablePtr(kwf_load_config_table(filename, max_bytes, too_large)) != nullptr;
     }},
    {"allegro",
     [](const char *filename, int64_t max_bytes, bool *too_large) {
       return ConfigPtr(kwf_load_config_file(filename, max_bytes, too_large)) != nullptr;
     }},
};

TEST(ConfigTableFileTest, FileLargerThanTheLimitIsNotReadAndOneWithoutASizeStopsAtIt) {
  TEMP_HOME home;
  std::string file = home.path + "/big.ini";
  std::string text = "[s]\nk = v\n" + std::string(100, '#') + "\n";
  ASSERT_TRUE(write_test_file(file, text));
  TablePtr fits(kwf_load_config_table(file.c_str(), static_cast<int64_t>(text.size()), nullptr));
  ASSERT_NE(fits, nullptr);
  EXPECT_STREQ(kwf_get_config_table_value(fits.get(), "s", "k"), "v");

  for (const LOADER &loader : LOADERS) {
    SCOPED_TRACE(loader.name);
    bool too_large = true;
    EXPECT_TRUE(loader.loads(file.c_str(), static_cast<int64_t>(text.size()), &too_large));
    EXPECT_FALSE(too_large);
    EXPECT_FALSE(loader.loads(file.c_str(), static_cast<int64_t>(text.size()) - 1, &too_large));
    EXPECT_TRUE(too_large);
    EXPECT_FALSE(loader.loads((home.path + "/missing.ini").c_str(), -1, &too_large));
    EXPECT_FALSE(too_large);
    // A device tells no size and never ends: reading stops at the limit.
    EXPECT_TRUE(loader.loads("/dev/zero", 1 << 16, &too_large));
    EXPECT_FALSE(too_large);
  }
}

// Allegro steps over a character above U+10FFFF by zero bytes: comparing two names that
// hold one never ends. Both loaders refuse such text; everything short of it still loads
// (through Allegro's loader here, which must finish).
TEST(ConfigTableFileTest, TextAllegroCouldNeverCompareIsRefused) {
  struct CASE {
    const char *name;
    std::string text;
    bool comparable;
  };
  const CASE cases[] = {
      {"TwoKeysAboveUnicode", "[song]\n\xf4\x90\x80\x80" "a=1\n\xf4\x90\x80\x80" "b=2\n", false},
      {"HighestAboveUnicode", "[s]\nk=\xf4\xbf\xbf\xbf\n", false},
      {"InAValueOnly", "[s]\nartist=\xf4\x90\x80\x80\n", false},
      // Allegro's loader joins a line's pieces around a zero byte, the line break between
      // them hidden: the character forms across the join.
      {"FormedAcrossAZeroByte", std::string("[s]\na\xf4\x90\0z\n\x80\x80" "b=1\na\xf4\x90\0z\n\x80\x80" "c=2\n", 28),
       false},
      {"HighestCharacter", "[s]\n\xf4\x8f\xbf\xbf" "a=1\n\xf4\x8f\xbf\xbf" "b=2\n", true},
      {"CutShortAtTheEnd", "[s]\nk=1\n\xf4\x90\x80", true},
      {"Empty", "", true},
      {"NotFollowedByContinuations", "[s]\n\xf4\x90\x41\x80" "a=1\n\xf4\x90\x41\x80" "b=2\n", true},
  };
  TEMP_HOME home;
  std::string file = home.path + "/odd.ini";
  for (const CASE &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(write_test_file(file, c.text));
    EXPECT_EQ(kwf_is_comparable_config_text(c.text.data(), c.text.size()), c.comparable);
    for (const LOADER &loader : LOADERS) {
      errno = 0;
      EXPECT_EQ(loader.loads(file.c_str(), -1, nullptr), c.comparable) << loader.name;
      if (!c.comparable) {
        EXPECT_EQ(errno, EILSEQ) << loader.name;
      }
    }
    if (c.comparable) {
      EXPECT_NE(ConfigPtr(al_load_config_file(file.c_str())), nullptr);
    }
  }
}

TEST(ConfigTableFileTest, TextSetLaterOutlivesTheChangesOfOtherKeys) {
  TablePtr table(kwf_parse_config_table("[s]\nk = v\n", 10));
  ASSERT_NE(table, nullptr);
  const char *kept = kwf_get_config_table_value(table.get(), "s", "k");
  for (int i = 0; i < 1000; i++)
    ASSERT_TRUE(kwf_set_config_table_value(table.get(), ("section " + std::to_string(i)).c_str(), "key",
                                           std::to_string(i).c_str()));
  EXPECT_STREQ(kept, "v");
  EXPECT_STREQ(kwf_get_config_table_value(table.get(), "section 999", "key"), "999");
  EXPECT_EQ(kwf_get_config_table_section_count(table.get()), 1001);
}

}  // namespace
