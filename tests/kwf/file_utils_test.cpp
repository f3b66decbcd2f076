// File utilities: checksums, composed file names, directory creation, embedded images.
#include "kwf/file_utils.h"

#include <cstring>
#include <filesystem>
#include <string>

#include <allegro5/allegro.h>
#include <allegro5/allegro_image.h>
#include <gtest/gtest.h>

#include "kwf/kwf.h"
#include "tests/support/kwf_session.h"
#include "tests/support/temp_home.h"

namespace fs = std::filesystem;

namespace {

struct ChecksumCase {
  const char *label;
  std::string bytes;
  int expected;
};

// Each byte is added as unsigned. 0xFF + 0x01 = 256; zero bytes add nothing and 'A' adds 65; 10000
// * 0xF0 = 2,400,000. A missing file and a null name also give 0, so 0 alone cannot tell them from
// an empty file.
TEST(FileUtilsTest, ChecksumSumsEveryByteAsUnsigned) {
  ASSERT_TRUE(al_init());
  TEMP_HOME home;
  const ChecksumCase cases[] = {
      {"empty file", "", 0},
      {"bytes 255 and 1", std::string("\xff\x01", 2), 256},
      {"zero bytes count nothing", std::string(3, '\0') + "A", 65},
      // Longer than one read chunk, every byte high: a signed char sum would go negative.
      {"10000 bytes of 0xF0", std::string(10000, '\xf0'), 10000 * 0xF0},
  };
  for (const ChecksumCase &c : cases) {
    std::string path = home.path + "/checksum.bin";
    ASSERT_TRUE(write_test_file(path, c.bytes));
    EXPECT_EQ(kwf_checksum_file(path.c_str()), c.expected) << c.label;
  }
  EXPECT_EQ(kwf_checksum_file((home.path + "/missing.bin").c_str()), 0);
  EXPECT_EQ(kwf_checksum_file(nullptr), 0);
}

TEST(FileUtilsTest, GetFilenameCopiesOnlyWhenTheResultFits) {
  ASSERT_TRUE(al_init());
  const std::string full = "/tmp/songs/song_list.cache";  // 26 characters
  struct Case {
    int size;
    bool copied;
  } cases[] = {{1024, true}, {27, true}, {26, false}, {5, false}, {0, false}};
  for (const Case &c : cases) {
    char buffer[1024];
    std::strcpy(buffer, "untouched");
    char *result = kwf_get_filename("/tmp/songs", "song_list.cache", buffer, c.size);
    EXPECT_EQ(result, buffer) << "size " << c.size;
    EXPECT_STREQ(buffer, c.copied ? full.c_str() : "untouched") << "size " << c.size;
  }
  char buffer[64] = "untouched";
  EXPECT_EQ(kwf_get_filename(nullptr, "x", buffer, sizeof buffer), nullptr);
  EXPECT_STREQ(buffer, "untouched");
}

TEST(FileUtilsTest, SetupDirectoriesCreatesMissingParentsAndOpenFileUsesThem) {
  ASSERT_TRUE(al_init());
  TEMP_HOME home;
  std::string deep = home.path + "/a/b/c/d";
  // Creates every missing level down to d and succeeds again when it already exists. kwf_open_file
  // joins folder and name; opening an absent file for reading gives null.
  EXPECT_TRUE(kwf_setup_directories(deep.c_str()));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(kwf_setup_directories(deep.c_str())) << "an existing folder is fine";

  ALLEGRO_FILE *out = kwf_open_file(deep.c_str(), "note.txt", "wb");
  ASSERT_NE(out, nullptr);
  al_fputs(out, "hello");
  al_fclose(out);
  EXPECT_EQ(read_test_file(deep + "/note.txt"), "hello");
  EXPECT_EQ(kwf_open_file(deep.c_str(), "absent.txt", "rb"), nullptr);
}

// Paints a small bitmap with a distinct colour per pixel.
ALLEGRO_BITMAP *make_test_image() {
  // A memory bitmap lets pixels be written and read without a display. Each pixel differs; for
  // example, (2, 1) is (80, 100, 10).
  al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
  ALLEGRO_BITMAP *image = al_create_bitmap(3, 2);
  if (!image) return nullptr;
  ALLEGRO_STATE state;
  al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP);
  al_set_target_bitmap(image);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 3; x++) al_put_pixel(x, y, al_map_rgb(40 * x, 100 * y, 7 + x + y));
  al_restore_state(&state);
  return image;
}

// Compares only RGB, pixel by pixel. The size ASSERTs return from this helper alone.
void expect_same_pixels(ALLEGRO_BITMAP *a, ALLEGRO_BITMAP *b) {
  ASSERT_EQ(al_get_bitmap_width(a), al_get_bitmap_width(b));
  ASSERT_EQ(al_get_bitmap_height(a), al_get_bitmap_height(b));
  for (int y = 0; y < al_get_bitmap_height(a); y++) {
    for (int x = 0; x < al_get_bitmap_width(a); x++) {
      unsigned char ar, ag, ab, br, bg, bb;
      al_unmap_rgb(al_get_pixel(a, x, y), &ar, &ag, &ab);
      al_unmap_rgb(al_get_pixel(b, x, y), &br, &bg, &bb);
      EXPECT_EQ(ar, br);
      EXPECT_EQ(ag, bg);
      EXPECT_EQ(ab, bb);
    }
  }
}

TEST(FileUtilsTest, EmbeddedImagesRoundTripBackToBack) {
  KWF_SESSION session("", KWF_HEADLESS);
  ASSERT_TRUE(session.started);
  ALLEGRO_BITMAP *image = make_test_image();
  ASSERT_NE(image, nullptr);

  std::string path = session.home.path + "/images.bin";
  ALLEGRO_FILE *out = al_fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(kwf_save_bitmap_f(out, image));
  EXPECT_TRUE(kwf_save_bitmap_f(out, image));
  // The trailing 'Z' marks where the second block ends. Reading it back shows the loader consumed
  // exactly the stored bytes.
  al_fputc(out, 'Z');
  al_fclose(out);

  // Layout: 32-bit little-endian length, then a whole PNG file.
  std::string bytes = read_test_file(path);
  ASSERT_GT(bytes.size(), 12u);
  auto length = [&](size_t at) {
    return static_cast<size_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<size_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<size_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<size_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
  };
  size_t first = length(0);
  EXPECT_EQ(bytes.substr(4, 8), "\x89PNG\r\n\x1a\n");
  // Two blocks of equal length plus the 'Z' give 2 * (4 + first) + 1. For example, a 70-byte PNG
  // makes a 149-byte file.
  EXPECT_EQ(bytes.size(), 2 * (4 + first) + 1);
  std::string scratch = std::string(al_path_cstr(kwf_data_path, '/')) + "kwsaver.png";
  EXPECT_FALSE(fs::exists(scratch)) << "the scratch PNG is removed";

  ALLEGRO_FILE *in = al_fopen(path.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  for (int i = 0; i < 2; i++) {
    ALLEGRO_BITMAP *loaded = kwf_load_bitmap_f(in);
    ASSERT_NE(loaded, nullptr) << "image " << i;
    expect_same_pixels(image, loaded);
    al_destroy_bitmap(loaded);
  }
  EXPECT_EQ(al_fgetc(in), 'Z') << "the reader stops right after the stored bytes";
  al_fclose(in);
  al_destroy_bitmap(image);
}

// Each bad block yields null. The cases are a length of 0, 0xFFFFFFFF, and 0x1000 = 4096 with only
// four bytes behind it, plus four bytes that are not a PNG.
TEST(FileUtilsTest, EmbeddedImageReaderRefusesBadBlocks) {
  KWF_SESSION session("", KWF_HEADLESS);
  ASSERT_TRUE(session.started);
  struct Case {
    const char *label;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"zero length", std::string("\0\0\0\0", 4)},
      {"negative length", std::string("\xff\xff\xff\xff", 4)},
      {"length beyond the file", std::string("\x00\x10\x00\x00\x89PNG", 8)},
      {"not a PNG", std::string("\x04\x00\x00\x00" "abcd", 8)},
  };
  for (const Case &c : cases) {
    std::string path = session.home.path + "/bad.bin";
    ASSERT_TRUE(write_test_file(path, c.bytes));
    ALLEGRO_FILE *in = al_fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    ALLEGRO_BITMAP *loaded = kwf_load_bitmap_f(in);
    EXPECT_EQ(loaded, nullptr) << c.label;
    al_destroy_bitmap(loaded);
    al_fclose(in);
  }
}

}  // namespace
