// Resource manager: loads into caller variables, unload and reload into the same
// variables (also from offsets inside a file and through the file interface in force at
// load time), failures, clones, custom handlers, and the display-loss sequence with an
// atlas. Real textures: runs with an X display.
#include "kwf/resource.h"

#include <allegro5/allegro_font.h>
#include <allegro5/allegro_image.h>
#include <allegro5/allegro_ttf.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kwf/atlas.h"
#include "kwf/kwf.h"
#include "tests/support/kwf_canvas.h"
#include "tests/support/kwf_session.h"
#include "tests/support/temp_home.h"

namespace {

const char *const TTF_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Packed with the red byte highest and alpha lowest, as the values pixel_rgba reads back from the
// fixture image are compared against them.
constexpr unsigned BLUE = 0x0000FFFFu, RED = 0xFF0000FFu;

// A framework session with a window, and an 8x4 red image with a blue top-left pixel.
struct ResourceTest : ::testing::Test {
  // Held by pointer so that TearDown can check the entry count before the session ends.
  std::unique_ptr<KWF_SESSION> session;
  TEMP_FOLDER folder;
  std::string png_path;
  // Entries already in the table when the test starts, since the session may have loaded some of
  // its own. Tests index kwf_resource from this value, and TearDown expects the count to come back
  // to it.
  int entries_before = 0;

  // A display is required first because the image is made as a real bitmap and then saved as the
  // PNG that each test loads.
  void SetUp() override {
    REQUIRE_TEST_DISPLAY();
    session = std::make_unique<KWF_SESSION>("", KWF_WANT_KEYBOARD);
    ASSERT_TRUE(session->started);
    ASSERT_NE(kwf_display, nullptr);
    png_path = folder.path + "/image.png";
    ALLEGRO_BITMAP *image = create_filled_bitmap(8, 4, al_map_rgb(255, 0, 0));
    ASSERT_NE(image, nullptr);
    ALLEGRO_STATE state;
    // Only the target is saved and restored, so al_put_pixel draws into the image while the
    // framework's own target comes back afterwards.
    al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP);
    al_set_target_bitmap(image);
    al_put_pixel(0, 0, al_map_rgb(0, 0, 255));
    al_restore_state(&state);
    ASSERT_TRUE(al_save_bitmap(png_path.c_str(), image));
    al_destroy_bitmap(image);
    // Read after the session has started, so any entries made by starting the framework are
    // excluded.
    entries_before = kwf_resources;
  }
  void TearDown() override {
    // Every test must destroy each object it loaded through the manager, or this count stays
    // higher.
    EXPECT_EQ(kwf_resources, entries_before) << "a test left entries behind";
    session.reset();
  }
  // Checks the size and the two opposite corners. An ASSERT failure here returns only from this
  // helper, so the calling test goes on.
  static void expect_image(ALLEGRO_BITMAP *bitmap) {
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(al_get_bitmap_width(bitmap), 8);
    EXPECT_EQ(al_get_bitmap_height(bitmap), 4);
    EXPECT_EQ(pixel_rgba(bitmap, 0, 0), BLUE);
    EXPECT_EQ(pixel_rgba(bitmap, 7, 3), RED);
  }
};

// The manager records the address of the caller's variable. Unloading writes null into that
// variable, and reloading writes the new object into it.
TEST_F(ResourceTest, UnloadAndReloadIntoTheSameVariables) {
  ALLEGRO_BITMAP *bitmap = nullptr;
  ALLEGRO_FONT *font = nullptr;
  void *loaded = kwf_load_resource(reinterpret_cast<void **>(&bitmap), KWF_RESOURCE_TYPE_BITMAP,
                                   png_path.c_str(), 0, 0, 0);
  // The returned object is the same one stored in the variable.
  EXPECT_EQ(loaded, bitmap);
  expect_image(bitmap);
  ASSERT_NE(kwf_load_resource(reinterpret_cast<void **>(&font), KWF_RESOURCE_TYPE_TTF_FONT,
                              TTF_FONT, 24, 0, 0),
            nullptr);
  // New entries are appended, so the bitmap is at index entries_before and the font is right after
  // it.
  ASSERT_EQ(kwf_resources, entries_before + 2);
  // The width is kept so the reload can be shown to use the same size, 24, as the first load.
  int text_width = al_get_text_width(font, "Strumvale");
  EXPECT_GT(text_width, 0);
  EXPECT_EQ(kwf_resource[entries_before]->slot, reinterpret_cast<void **>(&bitmap));

  // Objects are destroyed and their variables set to null, but path, type and options stay
  // recorded for the reload.
  kwf_unload_resources();
  EXPECT_EQ(bitmap, nullptr);
  EXPECT_EQ(font, nullptr);
  EXPECT_EQ(kwf_resources, entries_before + 2) << "entries stay";

  kwf_reload_resources();
  expect_image(bitmap);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(al_get_text_width(font, "Strumvale"), text_width) << "same size and flags";

  // Destroying looks the object up, frees it, clears its variable and drops its entry. That is why
  // TearDown sees the count return.
  EXPECT_TRUE(kwf_destroy_resource(bitmap));
  EXPECT_EQ(bitmap, nullptr);
  EXPECT_TRUE(kwf_destroy_resource(font));
  EXPECT_EQ(font, nullptr);
}

// type and option are passed straight to kwf_load_resource. In these cases option selects the
// bitmap layout or gives the font size.
struct OffsetCase {
  const char *label;
  int type, option;
  std::string payload;  // what follows the junk prefix
};

// Builds a little-endian 32-bit length followed by the PNG, the layout the first case loads with
// bitmap option 0. For a PNG of 300 bytes (0x12C), the prefix is 2C 01 00 00.
std::string embedded_image(const std::string &png) {
  std::string bytes(4, '\0');
  uint32_t length = static_cast<uint32_t>(png.size());
  // Byte i takes bits 8i to 8i+7 of the length.
  for (int i = 0; i < 4; i++) bytes[i] = static_cast<char>(length >> (8 * i));
  return bytes + png;
}

// Each payload sits 37 bytes into the file. The last argument of the load gives that position, and
// the reload must seek back to it.
TEST_F(ResourceTest, ResourcesInsideALargerFileReloadFromTheirOffset) {
  std::string png = read_test_file(png_path), ttf = read_test_file(TTF_FONT);
  ASSERT_FALSE(png.empty());
  ASSERT_FALSE(ttf.empty());
  const std::string junk(37, 'j');
  const OffsetCase cases[] = {
      {"embedded image", KWF_RESOURCE_TYPE_BITMAP, 0, embedded_image(png)},
      {"raw PNG", KWF_RESOURCE_TYPE_BITMAP, 1, png},
      {"TrueType font", KWF_RESOURCE_TYPE_TTF_FONT, 20, ttf},
  };
  for (const OffsetCase &c : cases) {
    SCOPED_TRACE(c.label);
    std::string pack = folder.path + "/pack.dat";
    // Text after the payload must not disturb the load. The same pack path is rewritten for each
    // case.
    ASSERT_TRUE(write_test_file(pack, junk + c.payload + "trailing"));
    void *object = nullptr;
    ASSERT_NE(kwf_load_resource(&object, c.type, pack.c_str(), c.option, 0, 37), nullptr);
    // The offset is stored in the entry, which is what lets the reload find the payload again.
    EXPECT_EQ(kwf_resource[kwf_resources - 1]->offset, 37);
    kwf_unload_resources();
    ASSERT_EQ(object, nullptr);
    kwf_reload_resources();
    ASSERT_NE(object, nullptr);
    if (c.type == KWF_RESOURCE_TYPE_BITMAP)
      expect_image(static_cast<ALLEGRO_BITMAP *>(object));
    else
      EXPECT_GT(al_get_text_width(static_cast<ALLEGRO_FONT *>(object), "A"), 0);
    EXPECT_TRUE(kwf_destroy_resource(object));
  }
}

// kwf_load_resource_f reads from a file that is already open and records that file's current
// position as the offset.
TEST_F(ResourceTest, LoadingFromAnOpenFileRecordsItsPosition) {
  std::string pack = folder.path + "/pack.dat";
  ASSERT_TRUE(write_test_file(pack, std::string(100, 'j') + read_test_file(png_path)));
  ALLEGRO_FILE *file = al_fopen(pack.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  // The position is set to 100, just past the junk, before the handle is given to the loader.
  ASSERT_TRUE(al_fseek(file, 100, ALLEGRO_SEEK_SET));
  ALLEGRO_BITMAP *bitmap = nullptr;
  ASSERT_NE(kwf_load_resource_f(reinterpret_cast<void **>(&bitmap), KWF_RESOURCE_TYPE_BITMAP,
                                file, pack.c_str(), 1, 0),
            nullptr);
  // The handle is closed right away, so the reload has to reopen the file by its path and seek to
  // the recorded 100.
  al_fclose(file);
  expect_image(bitmap);
  EXPECT_EQ(kwf_resource[kwf_resources - 1]->offset, 100);
  kwf_unload_resources();
  kwf_reload_resources();
  expect_image(bitmap);
  EXPECT_TRUE(kwf_destroy_resource(bitmap));

  // A TrueType font cannot come from an open file: nothing is loaded or recorded.
  file = al_fopen(TTF_FONT, "rb");
  ASSERT_NE(file, nullptr);
  ALLEGRO_FONT *font = nullptr;
  EXPECT_EQ(kwf_load_resource_f(reinterpret_cast<void **>(&font), KWF_RESOURCE_TYPE_TTF_FONT,
                                file, TTF_FONT, 20, 0),
            nullptr);
  al_fclose(file);
  // The refused font load added no entry.
  EXPECT_EQ(kwf_resources, entries_before);
}

TEST_F(ResourceTest, FailuresRecordNothing) {
  ALLEGRO_BITMAP *bitmap = nullptr;
  std::string missing = folder.path + "/missing.png";
  EXPECT_EQ(kwf_load_resource(reinterpret_cast<void **>(&bitmap), KWF_RESOURCE_TYPE_BITMAP,
                              missing.c_str(), 0, 0, 0),
            nullptr);
  // A file name of over 300 characters is refused as well, and nothing is recorded for it.
  std::string long_path = folder.path + "/" + std::string(300, 'a') + ".png";
  EXPECT_EQ(kwf_load_resource(reinterpret_cast<void **>(&bitmap), KWF_RESOURCE_TYPE_BITMAP,
                              long_path.c_str(), 0, 0, 0),
            nullptr);
  EXPECT_EQ(kwf_resources, entries_before);

  // A type without a loader leaves the variable as it was.
  int marker = 0;
  // The variable points at marker, so any write to it would be seen.
  void *variable = &marker;
  // Type 9 has no loader. The call returns what the variable already held and records nothing.
  EXPECT_EQ(kwf_load_resource(&variable, 9, png_path.c_str(), 0, 0, 0), &marker);
  EXPECT_EQ(variable, &marker);
  EXPECT_EQ(kwf_load_resource(&variable, -1, png_path.c_str(), 0, 0, 0), &marker);
  EXPECT_EQ(kwf_resources, entries_before);

  // An object the manager never loaded is neither found nor destroyed.
  ALLEGRO_BITMAP *own = create_filled_bitmap(4, 4, al_map_rgb(255, 0, 0));
  ASSERT_NE(own, nullptr);
  EXPECT_FALSE(kwf_destroy_resource(own));
  // Unloading an object that is not in the table gives -1.
  EXPECT_EQ(kwf_unload_resource(own), -1);
  // The bitmap was not freed by either call, so its pixel can still be read.
  EXPECT_EQ(pixel_rgba(own, 1, 1), RED) << "still alive";
  al_destroy_bitmap(own);
  EXPECT_FALSE(kwf_destroy_resource(nullptr));
}

// Unloading one object clears its variable but leaves its entry, so a later reload of everything
// brings it back too.
TEST_F(ResourceTest, UnloadingOneKeepsItsEntryForTheNextReload) {
  ALLEGRO_BITMAP *first = nullptr, *second = nullptr;
  // Type 0 loads the PNG as a bitmap, as expect_image confirms below.
  ASSERT_NE(kwf_load_resource(reinterpret_cast<void **>(&first), 0, png_path.c_str(), 0, 0, 0),
            nullptr);
  ASSERT_NE(kwf_load_resource(reinterpret_cast<void **>(&second), 0, png_path.c_str(), 0, 0, 0),
            nullptr);
  // The return value is the entry's index: second is the later of the two new entries, at
  // entries_before + 1.
  EXPECT_EQ(kwf_unload_resource(second), entries_before + 1);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(first, nullptr);
  kwf_unload_resources();  // skips the empty variable
  // Both variables are filled again, including the one unloaded on its own.
  kwf_reload_resources();
  expect_image(first);
  expect_image(second);
  EXPECT_TRUE(kwf_destroy_resource(first));
  // Removing first's entry moved second's entry down one place.
  EXPECT_EQ(kwf_resource[entries_before]->slot, reinterpret_cast<void **>(&second))
      << "the gap is closed";
  EXPECT_TRUE(kwf_destroy_resource(second));
}

// A clone gets its own table entry and its own object, so destroying the original leaves the clone
// usable.
TEST_F(ResourceTest, ClonesAreIndependentLoads) {
  ALLEGRO_BITMAP *original = nullptr, *clone = nullptr;
  ASSERT_NE(kwf_load_resource(reinterpret_cast<void **>(&original), 0, png_path.c_str(), 0, 0, 0),
            nullptr);
  ASSERT_NE(kwf_clone_resource(reinterpret_cast<void **>(&clone), original), nullptr);
  EXPECT_NE(clone, original);
  expect_image(clone);
  EXPECT_EQ(kwf_resources, entries_before + 2);
  EXPECT_TRUE(kwf_destroy_resource(original));
  expect_image(clone);
  EXPECT_TRUE(kwf_destroy_resource(clone));

  int marker = 0;
  void *variable = &marker;
  // An object that is not in the table cannot be cloned. The variable's current value is returned.
  EXPECT_EQ(kwf_clone_resource(&variable, &marker), &marker) << "not managed";
}

// A copy of the standard file interface that counts the files it opens.
ALLEGRO_FILE_INTERFACE counting_interface;
// Allegro's standard interface, captured in the test, so counting_fopen can forward to it.
const ALLEGRO_FILE_INTERFACE *standard_interface = nullptr;
int counting_opens = 0;

// Counts the open and then delegates. Every other member is copied from the standard interface, so
// only the counting differs.
void *counting_fopen(const char *path, const char *mode) {
  counting_opens++;
  return standard_interface->fi_fopen(path, mode);
}

TEST_F(ResourceTest, ReloadUsesTheFileInterfaceOfTheLoad) {
  // Resetting first makes the captured pointer the standard interface, whatever an earlier test
  // left set.
  al_set_standard_file_interface();
  standard_interface = al_get_new_file_interface();
  counting_interface = *standard_interface;
  counting_interface.fi_fopen = counting_fopen;
  counting_opens = 0;

  // The load runs while the counting interface is the current one for new files, so the entry
  // records it.
  al_set_new_file_interface(&counting_interface);
  ALLEGRO_BITMAP *bitmap = nullptr;
  ASSERT_NE(kwf_load_resource(reinterpret_cast<void **>(&bitmap), 0, png_path.c_str(), 0, 0, 0),
            nullptr);
  // The standard interface is back before the reload, so the reload itself has to switch to the
  // recorded one.
  al_set_standard_file_interface();
  int opens_per_load = counting_opens;  // the image loader may look at the file twice
  ASSERT_GT(opens_per_load, 0);
  EXPECT_EQ(kwf_resource[kwf_resources - 1]->file_interface, &counting_interface);

  kwf_unload_resources();
  kwf_reload_resources();
  EXPECT_EQ(counting_opens, 2 * opens_per_load) << "the reload went through the recorded interface";
  // The reload restores whichever interface was current before it ran.
  EXPECT_EQ(al_get_new_file_interface(), standard_interface) << "and the old one is back";
  expect_image(bitmap);
  EXPECT_TRUE(kwf_destroy_resource(bitmap));
}

// Reset after registration, so the checks below count only this test's calls.
int custom_loads = 0, custom_destroys = 0;

// Ignores the file and the last two arguments and builds the text "path#option". For "thing" and
// option 5, that gives "thing#5".
void *load_custom(ALLEGRO_FILE *, const char *path, int option, int, int) {
  custom_loads++;
  return new std::string(std::string(path) + "#" + std::to_string(option));
}

void destroy_custom(void *object) {
  custom_destroys++;
  delete static_cast<std::string *>(object);
}

TEST_F(ResourceTest, RegisteredHandlersTakePartInUnloadAndReload) {
  constexpr int TYPE = 12;
  ASSERT_TRUE(kwf_register_resource_handler(TYPE, load_custom, destroy_custom));
  // A type number equal to KWF_MAX_RESOURCE_HANDLERS is refused.
  EXPECT_FALSE(kwf_register_resource_handler(KWF_MAX_RESOURCE_HANDLERS, load_custom, nullptr));
  custom_loads = custom_destroys = 0;
  void *object = nullptr;
  // No file named thing is needed, because the handler builds its object from the path text.
  ASSERT_NE(kwf_load_resource(&object, TYPE, "thing", 5, 0, 0), nullptr);
  EXPECT_EQ(*static_cast<std::string *>(object), "thing#5");
  kwf_unload_resources();
  EXPECT_EQ(custom_destroys, 1);
  kwf_reload_resources();
  // The reload called the loader a second time, with the same path and option.
  EXPECT_EQ(custom_loads, 2);
  EXPECT_EQ(*static_cast<std::string *>(object), "thing#5");
  EXPECT_TRUE(kwf_destroy_resource(object));
  EXPECT_EQ(custom_destroys, 2);
  // Registering null handlers takes type 12 back out, so it does not reach other tests.
  kwf_register_resource_handler(TYPE, nullptr, nullptr);
}

TEST_F(ResourceTest, TableHolds1024EntriesBeyondThatObjectsAreUnmanaged) {
  // The vector has room to fill the table exactly, plus one extra element. With entries_before 0
  // that is 1025 elements: 1024 loads and one extra.
  std::vector<ALLEGRO_BITMAP *> bitmaps(KWF_MAX_RESOURCES + 1 - entries_before, nullptr);
  for (size_t i = 0; i + 1 < bitmaps.size(); i++)
    ASSERT_NE(kwf_load_resource(reinterpret_cast<void **>(&bitmaps[i]), 0, png_path.c_str(), 0,
                                0, 0),
              nullptr);
  ASSERT_EQ(kwf_resources, KWF_MAX_RESOURCES);
  ALLEGRO_BITMAP *&extra = bitmaps.back();
  // With the table full, the object is still made and returned.
  EXPECT_NE(kwf_load_resource(reinterpret_cast<void **>(&extra), 0, png_path.c_str(), 0, 0, 0),
            nullptr)
      << "still loaded";
  EXPECT_EQ(kwf_resources, KWF_MAX_RESOURCES) << "but not recorded";
  // The extra bitmap is not in the table, so the manager will not free it and the test must.
  EXPECT_FALSE(kwf_destroy_resource(extra));
  al_destroy_bitmap(extra);
  for (size_t i = 0; i + 1 < bitmaps.size(); i++) EXPECT_TRUE(kwf_destroy_resource(bitmaps[i]));
}

// Both bitmaps go into a 64x64 atlas, which replaces each variable with a sub-bitmap of its page.
TEST_F(ResourceTest, DisplayLossSequenceRepacksTheAtlas) {
  ALLEGRO_BITMAP *first = nullptr, *second = nullptr;
  ASSERT_NE(kwf_load_resource(reinterpret_cast<void **>(&first), 0, png_path.c_str(), 0, 0, 0),
            nullptr);
  ASSERT_NE(kwf_load_resource(reinterpret_cast<void **>(&second), 0, png_path.c_str(), 0, 0, 0),
            nullptr);
  KWF_ATLAS *atlas = kwf_create_atlas(64, 64);
  ASSERT_NE(atlas, nullptr);
  ASSERT_TRUE(kwf_add_bitmap_to_atlas(atlas, &first, KWF_ATLAS_SPRITE));
  ASSERT_TRUE(kwf_add_bitmap_to_atlas(atlas, &second, KWF_ATLAS_SPRITE));
  ASSERT_TRUE(al_is_sub_bitmap(second));
  // Second's position in the page is noted so it can be compared after the rebuild.
  EXPECT_EQ(al_get_bitmap_x(second), 12);

  // The "display found again" sequence.
  kwf_unload_atlases();
  kwf_unload_resources();
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(second, nullptr);
  kwf_reload_resources();
  // The rebuild packs the reloaded bitmaps into the page again and makes the variables sub-bitmaps
  // once more.
  ASSERT_TRUE(kwf_rebuild_atlases());

  ASSERT_TRUE(al_is_sub_bitmap(first));
  ASSERT_TRUE(al_is_sub_bitmap(second));
  EXPECT_EQ(al_get_parent_bitmap(second), atlas->page);
  EXPECT_EQ(al_get_bitmap_x(second), 12);
  expect_image(second);
  // Second's blue corner appears in the page itself, not only through the sub-bitmap.
  EXPECT_EQ(pixel_rgba(atlas->page, 12, 2), BLUE);

  EXPECT_TRUE(kwf_destroy_resource(first));
  EXPECT_TRUE(kwf_destroy_resource(second));
  // The resources are destroyed before the atlas.
  kwf_destroy_atlas(atlas);
}

}  // namespace
