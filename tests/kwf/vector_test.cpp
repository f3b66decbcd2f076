// Vector objects and fonts: the segment and character tables, text metrics, both file
// formats byte for byte with the bad files they refuse, and drawing into a memory bitmap
// through a one-to-one view, probed by pixels.
#include "kwf/vector.h"

#include <cmath>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "kwf/handle.h"
#include "kwf/view.h"
#include "tests/support/case_name.h"
#include "tests/support/kwf_canvas.h"
#include "tests/support/kwf_files.h"
#include "tests/support/temp_home.h"

namespace {

// Colours as pixel_rgba packs them, red in the high byte and alpha in the low byte; CLEAR is what
// an untouched pixel reads, so the canvas has to start as all zero.
constexpr unsigned CLEAR = 0u;
constexpr unsigned RED = 0xFF0000FFu;
constexpr unsigned GREEN = 0x00FF00FFu;
constexpr unsigned BLUE = 0x0000FFFFu;

using Object = KWF_HANDLE<KWF_VECTOR_OBJECT, kwf_destroy_vector_object>;

using Font = KWF_HANDLE<KWF_VECTOR_FONT, kwf_destroy_vector_font>;

// The segment colour used throughout; a saved file writes it as the four bytes FF 00 00 FF.
ALLEGRO_COLOR red() { return al_map_rgb(255, 0, 0); }

// An object of one segment.
Object line_object(float x1, float y1, float z1, float x2, float y2, float z2, float thickness = 1) {
  // If creation fails the empty handle comes back as it is, so callers check it before use.
  Object object(kwf_create_vector_object());
  if (object) kwf_add_vector_segment(object.get(), x1, y1, z1, x2, y2, z2, red(), thickness);
  return object;
}

// A font with 'A' (a vertical bar 12 high, advance 20) and byte 0xE9 (a short bar, advance 8).
Font small_font() {
  Font font(kwf_create_vector_font());
  if (!font) return font;
  // release() hands each object to the font, which owns it from then on; the 'A' bar runs from y 0
  // to 12 and the 0xE9 bar from y 2 to 6.
  kwf_add_vector_character(font.get(), 'A', line_object(0, 0, 0, 0, 12, 0).release(), 20);
  kwf_add_vector_character(font.get(), 0xE9, line_object(0, 2, 0, 0, 6, 0).release(), 8);
  return font;
}

using VectorTest = KwfFileTest;

// Tables.

TEST_F(VectorTest, TheTwoHundredFiftySeventhSegmentIsRefused) {
  Object object(kwf_create_vector_object());
  ASSERT_NE(object, nullptr);
  // Segment i has x1 = i, so the last slot ends up holding x1 = 255, which the check below relies
  // on.
  for (int i = 0; i < KWF_VECTOR_MAX_SEGMENTS; i++)
    ASSERT_EQ(kwf_add_vector_segment(object.get(), i, 0, 0, i, 1, 0, red(), 1), 1);
  // A refused segment must leave the table untouched: the count stays at the maximum and slot 255
  // still has x1 = 255, not 999.
  EXPECT_EQ(kwf_add_vector_segment(object.get(), 999, 0, 0, 0, 0, 0, red(), 1), 0);
  EXPECT_EQ(object->segments, KWF_VECTOR_MAX_SEGMENTS);
  EXPECT_EQ(object->segment[255]->x1, 255);
}

TEST_F(VectorTest, RemovingASegmentKeepsTheOrderOfTheOthers) {
  Object object(kwf_create_vector_object());
  ASSERT_NE(object, nullptr);
  // The three segments have x1 = 0, 1 and 2, which marks their order.
  for (int i = 0; i < 3; i++) kwf_add_vector_segment(object.get(), i, 0, 0, 0, 0, 0, red(), 1);
  // Indices 3 and -1 lie outside the three filled slots and give 0 without changing anything.
  EXPECT_EQ(kwf_remove_vector_segment(object.get(), 3), 0);
  EXPECT_EQ(kwf_remove_vector_segment(object.get(), -1), 0);
  // Removing slot 0 shifts x1 = 1 and 2 down one place each and clears the slot that is freed.
  EXPECT_EQ(kwf_remove_vector_segment(object.get(), 0), 1);
  ASSERT_EQ(object->segments, 2);
  EXPECT_EQ(object->segment[0]->x1, 1);
  EXPECT_EQ(object->segment[1]->x1, 2);
  EXPECT_EQ(object->segment[2], nullptr);
}

TEST_F(VectorTest, CharactersAreAddedReplacedAndRemovedByByteValue) {
  Font font = small_font();
  ASSERT_NE(font, nullptr);
  // Character codes are byte values, so only 0 to 255 are accepted.
  EXPECT_EQ(kwf_add_vector_character(font.get(), 256, nullptr, 1), 0);
  EXPECT_EQ(kwf_add_vector_character(font.get(), -1, nullptr, 1), 0);
  // Replacing frees the old character and its object (the sanitizer build sees a leak
  // otherwise); storing the same object again keeps it.
  ASSERT_EQ(kwf_add_vector_character(font.get(), 'A', line_object(0, 0, 0, 5, 0, 0).release(), 6), 1);
  EXPECT_EQ(font->character['A']->width, 6);
  // Passing the object the character already holds must keep it alive; if it were freed, the read
  // of x2 below would touch freed memory.
  ASSERT_EQ(kwf_add_vector_character(font.get(), 'A', font->character['A']->object, 7), 1);
  EXPECT_EQ(font->character['A']->object->segment[0]->x2, 5);
  EXPECT_EQ(kwf_remove_vector_character(font.get(), 'A'), 1);
  EXPECT_EQ(font->character['A'], nullptr);
  // Removing a character that is already gone still gives 1; only a code outside 0 to 255, such as
  // 300, gives 0.
  EXPECT_EQ(kwf_remove_vector_character(font.get(), 'A'), 1);
  EXPECT_EQ(kwf_remove_vector_character(font.get(), 300), 0);
}

TEST_F(VectorTest, TextMetricsCountOnlyBytesWithACharacter) {
  Font font = small_font();
  ASSERT_NE(font, nullptr);
  // The height is set by hand here, since only loading a font works it out from the segments.
  font->height = 12;
  // A (20) + x (no character, 0) + A (20) + 0xE9 (8) = 48.
  EXPECT_EQ(kwf_get_vector_text_width(font.get(), "AxA\xE9"), 48);
  // "AA" advances 40, and the factor 0.5 scales that to 20; the height factor 2 below likewise
  // turns 12 into 24.
  EXPECT_EQ(kwf_get_morphed_vector_text_width(font.get(), 0.5f, "AA"), 20);
  EXPECT_EQ(kwf_get_vector_text_width(font.get(), ""), 0);
  EXPECT_EQ(kwf_get_vector_text_height(font.get()), 12);
  EXPECT_EQ(kwf_get_morphed_vector_text_height(font.get(), 2), 24);
}

// Files.

std::string segment_bytes(const std::string &x1, const std::string &y1, const std::string &z1,
                          const std::string &x2, const std::string &y2, const std::string &z2,
                          const std::string &rgba, const std::string &thickness) {
  // Builds one segment record in file order: the six coordinates, then four raw colour bytes, then
  // the thickness, each number given as six-decimal text to float_text.
  return float_text(x1) + float_text(y1) + float_text(z1) + float_text(x2) + float_text(y2) +
         float_text(z2) + rgba + float_text(thickness);
}

// A 16-byte header holding "KWFV", a 32-bit little-endian count in bytes 16 to 19, then one
// segment record.
const std::string ONE_SEGMENT_FILE =
    padded_header("KWFV", 16) + le32(1) +
    segment_bytes("1.500000", "-2.000000", "0.000000", "10.000000", "0.250000", "3.000000",
                  std::string("\xFF\x00\x00\xFF", 4), "2.000000");

TEST_F(VectorTest, ObjectFileHoldsEverySegmentAndLoadsBackByteForByte) {
  Object object(kwf_create_vector_object());
  ASSERT_NE(object, nullptr);
  kwf_add_vector_segment(object.get(), 1.5f, -2, 0, 10, 0.25f, 3, red(), 2);
  ASSERT_EQ(kwf_save_vector_object(object.get(), path("one.kvo").c_str()), 1);
  EXPECT_EQ(read_test_file(path("one.kvo")), ONE_SEGMENT_FILE);

  Object loaded(kwf_load_vector_object(path("one.kvo").c_str()));
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->segments, 1);
  const KWF_VECTOR_SEGMENT &s = *loaded->segment[0];
  // 1.5, 0.25, 3 and 2 are exact both as floats and in six decimals, so they can be compared for
  // equality.
  EXPECT_EQ(s.x1, 1.5f);
  EXPECT_EQ(s.y2, 0.25f);
  EXPECT_EQ(s.z2, 3);
  EXPECT_EQ(s.thickness, 2);
}

TEST_F(VectorTest, ColourBytesAndSixDecimalsSurviveARoundTrip) {
  Object object(kwf_create_vector_object());
  ASSERT_NE(object, nullptr);
  // 256 segments fill the table and give every byte value to each colour channel.
  for (int v = 0; v < 256; v++)
    kwf_add_vector_segment(object.get(), v / 7.0f, -v * 1000.123456f, 0.000001f * v, 1e6f + v,
                           0, 0, al_map_rgba(v, 255 - v, v / 2, 255 - v / 3), v / 3.0f);
  ASSERT_EQ(kwf_save_vector_object(object.get(), path("all.kvo").c_str()), 1);
  Object loaded(kwf_load_vector_object(path("all.kvo").c_str()));
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->segments, 256);
  for (int v = 0; v < 256; v++) {
    unsigned char r, g, b, a;
    al_unmap_rgba(loaded->segment[v]->color, &r, &g, &b, &a);
    EXPECT_EQ(r, v);
    EXPECT_EQ(g, 255 - v);
    EXPECT_EQ(b, v / 2);
    EXPECT_EQ(a, 255 - v / 3);
    // v / 7 cannot be held exactly in six decimals; 5e-7 is half a unit in the sixth decimal
    // place.
    EXPECT_NEAR(loaded->segment[v]->x1, v / 7.0f, 5e-7);
  }
  // Saving what was loaded must give the same bytes, so each value read back from text has to
  // print as the same text again.
  ASSERT_EQ(kwf_save_vector_object(loaded.get(), path("again.kvo").c_str()), 1);
  EXPECT_EQ(read_test_file(path("again.kvo")), read_test_file(path("all.kvo")));
}

TEST_F(VectorTest, FontFileHoldsPresentCharactersAndItsHeightComesFromTheSegments) {
  Font font = small_font();
  ASSERT_NE(font, nullptr);
  ASSERT_EQ(kwf_save_vector_font(font.get(), path("small.kvf").c_str()), 1);
  std::string saved = read_test_file(path("small.kvf"));
  std::string bar = padded_header("KWFV", 16) + le32(1) +
                    segment_bytes("0.000000", "0.000000", "0.000000", "0.000000", "12.000000",
                                  "0.000000", std::string("\xFF\x00\x00\xFF", 4), "1.000000");
  // A font file is a 16-byte "KWFVF" header, then one presence byte per code from 0 upward; codes
  // 0 to 64 are absent (0), 'A' is present (1) and is followed by a whole object file and then its
  // width.
  std::string expected_start = padded_header("KWFVF", 16) + std::string(static_cast<size_t>('A'), '\0') +
                               std::string(1, '\x01') + bar + float_text("20.000000");
  // Only the start is compared, because the 0xE9 entry comes later in the file.
  EXPECT_EQ(saved.substr(0, expected_start.size()), expected_start);

  Font loaded(kwf_load_vector_font(path("small.kvf").c_str()));
  ASSERT_NE(loaded, nullptr);
  // The loaded height is the largest y among the segments: the 'A' bar reaches 12, while 0xE9
  // reaches only 6.
  EXPECT_EQ(loaded->height, 12);
  EXPECT_EQ(loaded->character['A']->width, 20);
  EXPECT_EQ(loaded->character[0xE9]->object->segment[0]->y2, 6);
  EXPECT_EQ(loaded->character['B'], nullptr);
  ASSERT_EQ(kwf_save_vector_font(loaded.get(), path("again.kvf").c_str()), 1);
  EXPECT_EQ(read_test_file(path("again.kvf")), saved);
}

TEST_F(VectorTest, FontHeightIsZeroWhenNoSegmentReachesBelowTheOrigin) {
  Font font(kwf_create_vector_font());
  ASSERT_NE(font, nullptr);
  // Every y here is negative, so the height found on loading stays at 0.
  kwf_add_vector_character(font.get(), 'x', line_object(0, -5, 0, 3, -1, 0).release(), 4);
  ASSERT_EQ(kwf_save_vector_font(font.get(), path("up.kvf").c_str()), 1);
  Font loaded(kwf_load_vector_font(path("up.kvf").c_str()));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->height, 0);
  Font empty(kwf_create_vector_font());
  ASSERT_EQ(kwf_save_vector_font(empty.get(), path("empty.kvf").c_str()), 1);
  // An empty font is just the header plus 256 zero presence bytes.
  EXPECT_EQ(read_test_file(path("empty.kvf")).size(), 16u + 256u);
}

struct BadFile {
  const char *name;
  std::string bytes;
  // Chooses which loader the case is given to.
  bool font;
};

// Makes a failing case print its name rather than its raw bytes.
void PrintTo(const BadFile &c, std::ostream *out) { *out << c.name; }

class BadVectorFileTest : public VectorTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadVectorFileTest, LoadGivesNull) {
  std::string file = write(GetParam().bytes);
  if (GetParam().font)
    EXPECT_EQ(kwf_load_vector_font(file.c_str()), nullptr);
  else
    EXPECT_EQ(kwf_load_vector_object(file.c_str()), nullptr);
}

const std::string FONT_HEADER = padded_header("KWFVF", 16);

// MagicWithoutItsZero shows the object magic must be followed by a zero byte; the Font cases show
// a present character needs a whole, valid object file and then its width.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadVectorFileTest,
    ::testing::Values(
        BadFile{"ObjectEmpty", "", false},
        BadFile{"ObjectShortHeader", ONE_SEGMENT_FILE.substr(0, 15), false},
        BadFile{"ObjectWrongMagic", "KWFW" + ONE_SEGMENT_FILE.substr(4), false},
        BadFile{"ObjectMagicWithoutItsZero", "KWFVF" + ONE_SEGMENT_FILE.substr(5), false},
        BadFile{"ObjectEndsInsideTheCount", ONE_SEGMENT_FILE.substr(0, 18), false},
        BadFile{"ObjectMoreThan256Segments", padded_header("KWFV", 16) + le32(257), false},
        BadFile{"ObjectNegativeCount", padded_header("KWFV", 16) + le32(-1), false},
        BadFile{"ObjectEndsInsideAFloat", ONE_SEGMENT_FILE.substr(0, 24), false},
        BadFile{"ObjectEndsInsideTheColour", ONE_SEGMENT_FILE.substr(0, ONE_SEGMENT_FILE.size() - 11), false},
        BadFile{"ObjectEndsInsideTheThickness", ONE_SEGMENT_FILE.substr(0, ONE_SEGMENT_FILE.size() - 1), false},
        BadFile{"ObjectClaimsMoreSegmentsThanItHolds", padded_header("KWFV", 16) + le32(2) + ONE_SEGMENT_FILE.substr(20), false},
        BadFile{"FontEmpty", "", true},
        BadFile{"FontShortHeader", FONT_HEADER.substr(0, 10), true},
        BadFile{"FontWithAnObjectsHeader", padded_header("KWFV", 16) + std::string(256, '\0'), true},
        BadFile{"FontEndsInsideTheTable", FONT_HEADER + std::string(100, '\0'), true},
        BadFile{"FontCharacterWithABadObject", FONT_HEADER + std::string("\x01", 1) + "KWFX" + std::string(400, '\0'), true},
        BadFile{"FontCharacterWithoutItsWidth", FONT_HEADER + std::string("\x01", 1) + ONE_SEGMENT_FILE, true},
        BadFile{"Binary", std::string("\x80\x00\xFF\x7F" "KWFV\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B", 20), false}),
    CASE_NAME());

TEST_F(VectorTest, MissingFilesAndUnwritablePathsFail) {
  EXPECT_EQ(kwf_load_vector_object(path("absent.kvo").c_str()), nullptr);
  EXPECT_EQ(kwf_load_vector_font(path("absent.kvf").c_str()), nullptr);
  Object object(kwf_create_vector_object());
  Font font(kwf_create_vector_font());
  // Empty objects and fonts can be saved, so only the missing folder makes these saves give 0.
  EXPECT_EQ(kwf_save_vector_object(object.get(), path("no/such/folder.kvo").c_str()), 0);
  EXPECT_EQ(kwf_save_vector_font(font.get(), path("no/such/folder.kvf").c_str()), 0);
}

// Drawing: a 960 × 540 canvas through a one-to-one view with its vanishing point at
// (480, 270), where depth 960 halves every distance from that point.
class VectorDrawTest : public VectorTest {
 protected:
  // The members are built before SetUp runs, so the canvas already exists when the view is
  // selected.
  void SetUp() override {
    ASSERT_NE(canvas.bitmap, nullptr);
    ASSERT_NE(game_view.view, nullptr);
    kwf_select_view(game_view.view);  // once the canvas is the target
  }
  unsigned at(int x, int y) { return pixel_rgba(canvas.bitmap, x, y); }

  // The canvas and the view have the same size, which keeps one view unit equal to one pixel.
  KWF_CANVAS canvas{960, 540};
  KWF_TEST_VIEW game_view{960, 540};
};

TEST_F(VectorDrawTest, SegmentAtDepthZeroLandsHalfAUnitIn) {
  // Segment from (100.5, 50.5) to (110.5, 50.5), along the centres of row 50.
  Object object = line_object(0, 0, 0, 10, 0, 0, 0);  // thickness 0: a one-pixel hairline
  kwf_draw_vector_object(object.get(), 100, 50, 0, 1);
  // Allegro leaves out a hairline's last pixel: 100 to 109 of row 50.
  for (int x = 100; x <= 109; x++) EXPECT_EQ(at(x, 50), RED) << x;
  // Pixel 99 and the rows above and below stay clear, showing the hairline is one pixel wide and
  // starts where the segment does.
  EXPECT_EQ(at(99, 50), CLEAR);
  EXPECT_EQ(at(111, 50), CLEAR);
  EXPECT_EQ(at(105, 49), CLEAR);
  EXPECT_EQ(at(105, 51), CLEAR);
}

TEST_F(VectorDrawTest, TintReplacesTheColourAndMorphingScalesEachAxis) {
  Object object = line_object(0, 0, 0, 10, 5, 0, 0);
  // Factors 3, 0 and 1 map (10, 5) to (30, 0); the draw uses a thickness factor of 0 and green
  // replaces the segment's red.
  kwf_draw_tinted_morphed_vector_object(object.get(), 100, 50, 0, 3, 0, 1, 0, al_map_rgb(0, 255, 0));
  EXPECT_EQ(at(100, 50), GREEN);
  EXPECT_EQ(at(129, 50), GREEN);  // x scaled by 3, y by 0: flat to (130.5, 50.5)
  EXPECT_EQ(at(133, 50), CLEAR);
  kwf_draw_tinted_vector_object(object.get(), 300, 50, 0, 0, al_map_rgb(0, 0, 255));
  EXPECT_EQ(at(300, 50), BLUE);
  // At x 304.5 the line has risen 4 × 0.5 = 2 from 50.5, giving y 52.5, so pixel (304, 52).
  EXPECT_EQ(at(304, 52), BLUE);  // on (300.5, 50.5)-(310.5, 55.5)
}

TEST_F(VectorDrawTest, DepthShrinksTowardTheVanishingPoint) {
  Object object = line_object(0, 0, 0, 40, 0, 0, 0);
  // At depth 960 (100, 50)-(140, 50) projects to (290, 160)-(310, 160).
  kwf_draw_vector_object(object.get(), 100, 50, 960, 1);
  EXPECT_EQ(at(291, 160), RED);
  EXPECT_EQ(at(309, 160), RED);
  EXPECT_EQ(at(313, 160), CLEAR);
  EXPECT_EQ(at(120, 50), CLEAR);
  // Nothing at or behind the viewer.
  kwf_draw_vector_object(object.get(), 100, 300, -960, 1);
  kwf_draw_vector_object(object.get(), 100, 300, -2000, 1);
  EXPECT_EQ(at(120, 300), CLEAR);
}

TEST_F(VectorDrawTest, ExtrusionJoinsTheFirstPointToItselfDeeperInTheTint) {
  Object object = line_object(0, 0, 0, 40, 0, 0, 0);
  // From (100.5, 50.5) at depth 0 to (290.5, 160.5) at depth 960; the segment itself is not drawn.
  kwf_draw_tinted_morphed_vector_object_extrusion(object.get(), 100, 50, 0, 1, 1, 1, 960, 0,
                                                  al_map_rgb(0, 255, 0));
  EXPECT_EQ(at(100, 50), GREEN);
  // Midway along the extrusion: (100.5 + 290.5) / 2 and (50.5 + 160.5) / 2 give pixel (195, 105).
  EXPECT_EQ(at(195, 105), GREEN);
  EXPECT_EQ(at(289, 159), GREEN);
  // x 130 lies on the segment itself, which an extrusion does not draw.
  EXPECT_EQ(at(130, 50), CLEAR);
  // The untinted form uses the segment's own red; (600, 50) moves toward the vanishing point to
  // (540, 160).
  kwf_draw_morphed_vector_object_extrusion(object.get(), 600, 50, 0, 1, 1, 1, 960, 0);
  EXPECT_EQ(at(600, 50), RED);
  EXPECT_EQ(at(570, 105), RED);  // halfway from (600.5, 50.5) to (540.5, 160.5)
}

TEST_F(VectorDrawTest, ThicknessFactorTimesTheSegmentsThickness) {
  Object object = line_object(0, 0, 0, 100, 0, 0, 2);
  // Segment thickness 2 × factor 3 = 6, covering 97.5 to 103.5, so rows 98 and 102 are painted
  // while 95 and 105 stay clear.
  kwf_draw_vector_object(object.get(), 100, 100, 0, 3);  // 6 units thick around y 100.5
  EXPECT_EQ(at(150, 98), RED);
  EXPECT_EQ(at(150, 102), RED);
  EXPECT_EQ(at(150, 95), CLEAR);
  EXPECT_EQ(at(150, 105), CLEAR);
}

TEST_F(VectorDrawTest, TextAdvancesOnlyOverBytesWithACharacter) {
  Font font = small_font();
  ASSERT_NE(font, nullptr);
  kwf_draw_vector_text(font.get(), al_map_rgb(0, 0, 255), 100, 50, 0, 0, "AxA\xE9");
  // Row 56 lies inside the 'A' bar, which runs from y 50 to 62.
  EXPECT_EQ(at(100, 56), BLUE);   // first A
  EXPECT_EQ(at(120, 56), BLUE);   // second A: 'x' has no character and no advance
  EXPECT_EQ(at(140, 54), BLUE);   // 0xE9, drawn from y 52 to 56
  EXPECT_EQ(at(140, 60), CLEAR);
  EXPECT_EQ(at(160, 56), CLEAR);
  // Doubling x and y gives a bar 24 high from y 200 and an advance of 40, so the second A lands at
  // x 140.
  kwf_draw_morphed_vector_text(font.get(), al_map_rgb(0, 255, 0), 100, 200, 0, 2, 2, 1, 0, "AA");
  EXPECT_EQ(at(100, 222), GREEN);  // 24 high
  EXPECT_EQ(at(140, 222), GREEN);  // advance 40
  kwf_draw_morphed_vector_text_extrusion(font.get(), al_map_rgb(255, 0, 0), 700, 50, 0, 1, 1, 1,
                                         960, 0, "A");
  // (700, 50) at depth 960 goes to (590, 160), and the probe is the midpoint of that extrusion.
  EXPECT_EQ(at(645, 105), RED);  // halfway from (700.5, 50.5) to (590.5, 160.5)
}

TEST_F(VectorDrawTest, FarOffAndBrokenSegmentsDrawOnlyWhatIsSeen) {
  Object object(kwf_create_vector_object());
  ASSERT_NE(object, nullptr);
  // Row 20 at x 0 and 959 shows a segment whose ends lie far off the canvas is still drawn across
  // it.
  kwf_add_vector_segment(object.get(), -1e9f, 0, 0, 1e9f, 0, 0, red(), 0);       // across the screen
  kwf_add_vector_segment(object.get(), -1e30f, 100, 0, 1e30f, 100, 0, red(), 3); // thick, across
  // A NaN end must draw nothing; row 220 stays clear at the segment's own x range.
  kwf_add_vector_segment(object.get(), NAN, 200, 0, 10, 200, 0, red(), 1);
  kwf_add_vector_segment(object.get(), 5e6f, 5e6f, 0, 6e6f, 6e6f, 0, red(), 0);  // never seen
  kwf_draw_vector_object(object.get(), 0, 20, 0, 1);
  EXPECT_EQ(at(0, 20), RED);
  EXPECT_EQ(at(959, 20), RED);
  EXPECT_EQ(at(0, 120), RED);
  // The thickness-3 line is centred on y 120.5 and covers rows 119 to 122, so both 120 and 121 are
  // painted.
  EXPECT_EQ(at(959, 121), RED);
  EXPECT_EQ(at(5, 220), CLEAR);
  EXPECT_EQ(at(10, 220), CLEAR);
  // An absurd width is clamped; the line still covers the canvas around it.
  Object wide = line_object(400, 300, 0, 420, 300, 0, 1e30f);
  kwf_draw_vector_object(wide.get(), 0, 0, 0, 1);
  EXPECT_EQ(at(410, 5), RED);
  EXPECT_EQ(at(410, 535), RED);
  EXPECT_EQ(at(430, 300), CLEAR);
}

}  // namespace
