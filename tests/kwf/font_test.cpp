// Framework fonts: generated glyph sheets round-trip through their files byte for byte,
// measuring and word-wrapping follow the glyph widths (spaces, long words, exactly-full
// lines, UTF-8, the line table's limits), drawing at depth lands where the pen says,
// bitmap-font images are rewritten as documented, and bad files fail cleanly.
#include "kwf/font.h"

#include <allegro5/allegro_font.h>
#include <allegro5/allegro_ttf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "kwf/handle.h"
#include "kwf/kwf.h"
#include "kwf/resource.h"
#include "kwf/view.h"
#include "tests/support/image_fixture.h"
#include "tests/support/kwf_canvas.h"
#include "tests/support/temp_home.h"

namespace {

// Pixels read by pixel_rgba hold red in the top byte and alpha in the lowest, as the opaque red
// check 0xFF0000FF further down shows. So opaque white sets every bit and CLEAR is fully
// transparent black.
constexpr unsigned WHITE = 0xFFFFFFFFu;
constexpr unsigned CLEAR = 0u;
// This is the sheet height and every glyph's height, so the block font's line height at adjust 0
// and scale 1 comes out as 16.
constexpr int BLOCK_HEIGHT = 16;

// Path to the TrueType font in the build tree; the generation tests and the resource test all read
// it.
std::string ttf_path() { return std::string(STRUMVALE_BUILD_DIR) + "/data/teen.ttf"; }

using FontPtr = KWF_HANDLE<KWF_FONT, kwf_destroy_font>;
using AllegroFontPtr = KWF_HANDLE<ALLEGRO_FONT, al_destroy_font>;

// A font of solid white blocks 16 pixels high: every byte 10 wide, the space 5, bytes
// from 128 (UTF-8 parts) 6, and "!" 8, unless given otherwise; width 0 means no glyph.
FontPtr make_block_font(float adjust, float scale, const std::map<int, int> &widths = {}) {
  // The font struct is zeroed, so glyph 0, which the loop below skips, keeps no bitmap and a
  // zero-size rectangle. FontPtr takes ownership and releases the font through kwf_destroy_font.
  auto *font = static_cast<KWF_FONT *>(calloc(1, sizeof(KWF_FONT)));
  // Every glyph is cut from the top-left corner of this one solid white sheet, so glyphs share
  // pixels. A width of 64 leaves room for the widest default glyph of 10.
  font->bitmap = create_filled_bitmap(64, BLOCK_HEIGHT, al_map_rgb(255, 255, 255));
  font->adjust = adjust;
  font->scale = scale;
  for (int c = 1; c < KWF_FONT_GLYPHS; c++) {
    // For example 'a' gets 10, ' ' gets 5, '!' gets 8 and the lead byte 0xC3 of "é" gets 6, so
    // each two-byte UTF-8 character adds 12 to a measure.
    int width = c == ' ' ? 5 : c == '!' ? 8 : c >= 128 ? 6 : 10;
    // An entry in widths overrides the default; the line-height test passes {' ', 0} to remove the
    // space glyph.
    if (widths.count(c)) width = widths.at(c);
    font->glyph[c] = {nullptr, 0, 0, width, BLOCK_HEIGHT};
    // Width 0 leaves the bitmap null, so that byte has no drawable glyph.
    if (width > 0) font->glyph[c].bitmap = al_create_sub_bitmap(font->bitmap, 0, 0, width, BLOCK_HEIGHT);
  }
  return FontPtr(font);
}

// Shared fixture: SetUp brings up Allegro with the font and TrueType addons, and file() puts every
// written file inside the per-test temporary folder.
struct FontTest : ::testing::Test {
  TEMP_FOLDER folder;
  void SetUp() override {
    ASSERT_TRUE(start_allegro_for_drawing());
    ASSERT_TRUE(al_init_font_addon());
    ASSERT_TRUE(al_init_ttf_addon());
    // Bitmaps created from here on, including those the test helpers make, are memory bitmaps.
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
  }
  std::string file(const std::string &name) const { return folder.path + "/" + name; }
};

// --- Generating, saving and loading -------------------------------------------------

struct GENERATION_CASE {
  const char *name;
  int flags;
  // The expected cell size is the TrueType measure plus margin minus 2: one pixel less than the
  // text without the outline, two more with it.
  int margin;     // cell margin: 4 with the outline, 1 without
  float adjust;
};
std::ostream &operator<<(std::ostream &out, const GENERATION_CASE &c) { return out << c.name; }

struct FontGenerationTest : FontTest, ::testing::WithParamInterface<GENERATION_CASE> {};

TEST_P(FontGenerationTest, GlyphCellsFollowTheTrueTypeMetrics) {
  const GENERATION_CASE &c = GetParam();
  FontPtr font(kwf_generate_font(ttf_path().c_str(), 24, c.flags));
  ASSERT_NE(font, nullptr);
  AllegroFontPtr ttf(al_load_ttf_font(ttf_path().c_str(), 24, 0));
  AllegroFontPtr half(al_load_ttf_font(ttf_path().c_str(), 12, 0));
  ASSERT_TRUE(ttf && half);
  // The exact float comparison is intended: generation is expected to set adjust to exactly 0 or
  // 1.
  EXPECT_EQ(font->adjust, c.adjust);
  EXPECT_EQ(font->scale, 1.0f);
  // The smallest sheet the glyphs fit on: 256 or a power of two above.
  int sheet = al_get_bitmap_width(font->bitmap);
  // At size 24 the glyphs fit on the first 256 sheet or on one doubling of it.
  EXPECT_TRUE(sheet == 256 || sheet == 512) << sheet;
  int line_height = al_get_font_line_height(ttf.get());
  for (int ch : {'A', 'W', 'm', '0'}) {
    const char text[2] = {static_cast<char>(ch), 0};
    const KWF_FONT_GLYPH &glyph = font->glyph[ch];
    SCOPED_TRACE(text);
    // For instance, a glyph the TrueType font measures as 15 wide gets a 17-wide cell with the
    // outline and a 14-wide cell without it.
    EXPECT_EQ(glyph.width, al_get_text_width(ttf.get(), text) + c.margin - 2);
    EXPECT_EQ(glyph.height, line_height + c.margin - 2);
    ASSERT_NE(glyph.bitmap, nullptr);
    EXPECT_EQ(al_get_bitmap_width(glyph.bitmap), glyph.width);
  }
  // The font has no byte 179: a half-size "3" stands in as the superscript three.
  EXPECT_EQ(font->glyph[179].width, al_get_text_width(half.get(), "3") + c.margin - 2);
  // Glyph 0 is the empty text: only the margin (none left without the outline).
  EXPECT_EQ(font->glyph[0].width, std::max(0, c.margin - 2));
  // Glyph 0 has a bitmap only when its cell has a positive width, which here means the outlined
  // case with its 2-pixel cell.
  EXPECT_EQ(font->glyph[0].bitmap != nullptr, c.margin > 2);
}

TEST_P(FontGenerationTest, SavedSheetAndSettingsRoundTripByteForByte) {
  FontPtr font(kwf_generate_font(ttf_path().c_str(), 24, GetParam().flags));
  ASSERT_NE(font, nullptr);
  // Saving font.png also writes font.ini beside it; the settings are read back here as text.
  ASSERT_TRUE(kwf_save_font(font.get(), file("font.png").c_str()));
  std::string ini = read_test_file(file("font.ini"));
  // The sections run up to glyph 255, so the last glyph's rectangle is in the settings file.
  EXPECT_NE(ini.find("[glyph 255]"), std::string::npos);
  // The adjust value is written with six decimals; the first 200 bytes of the settings are printed
  // on failure.
  EXPECT_NE(ini.find("adjust=" + std::string(GetParam().adjust ? "1.000000" : "0.000000")),
            std::string::npos) << ini.substr(0, 200);

  FontPtr loaded(kwf_load_font(file("font.png").c_str()));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->adjust, font->adjust);
  EXPECT_EQ(loaded->scale, font->scale);
  // Loading must restore each glyph's rectangle and whether it has a bitmap, glyph 0 included.
  for (int c = 0; c < KWF_FONT_GLYPHS; c++) {
    SCOPED_TRACE(c);
    const KWF_FONT_GLYPH &a = font->glyph[c], &b = loaded->glyph[c];
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.bitmap != nullptr, b.bitmap != nullptr);
  }
  // Saving the loaded font again must give the same image and settings bytes, so load neither
  // loses nor changes anything that save writes.
  ASSERT_TRUE(kwf_save_font(loaded.get(), file("again.png").c_str()));
  EXPECT_EQ(read_test_file(file("again.png")), read_test_file(file("font.png")));
  EXPECT_EQ(read_test_file(file("again.ini")), ini);
}

TEST_P(FontGenerationTest, TooLargeForTheFirstSheetIsRebuiltOnLargerOnes) {
  // At size 72 the glyphs no longer fit on the first sheet, so generation has to move to a larger,
  // square one.
  FontPtr font(kwf_generate_font(ttf_path().c_str(), 72, GetParam().flags));
  ASSERT_NE(font, nullptr);
  int sheet = al_get_bitmap_width(font->bitmap);
  EXPECT_GE(sheet, 512);
  EXPECT_EQ(al_get_bitmap_height(font->bitmap), sheet);
  // Every glyph was made again on the final sheet: all lie on it, none overlaps another.
  for (int c = 0; c < KWF_FONT_GLYPHS; c++) {
    const KWF_FONT_GLYPH &g = font->glyph[c];
    if (!g.bitmap) continue;
    // Each glyph must be a sub-bitmap of the final sheet, not of a smaller sheet tried earlier.
    EXPECT_EQ(al_get_parent_bitmap(g.bitmap), font->bitmap) << c;
    EXPECT_LE(g.x + g.width, sheet) << c;
    EXPECT_LE(g.y + g.height, sheet) << c;
    // Only later glyphs are paired with each glyph, so every overlap is reported a single time.
    for (int d = c + 1; d < KWF_FONT_GLYPHS; d++) {
      const KWF_FONT_GLYPH &h = font->glyph[d];
      if (!h.bitmap) continue;
      // Two rectangles are apart when one lies wholly left of, right of, above or below the other.
      // Shared edges count as apart because the right and bottom edges are exclusive.
      bool apart = g.x + g.width <= h.x || h.x + h.width <= g.x || g.y + g.height <= h.y ||
                   h.y + h.height <= g.y;
      EXPECT_TRUE(apart) << c << " overlaps " << d;
    }
  }
}

// Each test in the suite runs once plain and once outlined, and is named by the case's name.
INSTANTIATE_TEST_SUITE_P(Fonts, FontGenerationTest,
                         ::testing::Values(GENERATION_CASE{"Plain", 0, 1, 0.0f},
                                           GENERATION_CASE{"Outlined", KWF_FONT_OUTLINE, 4, 1.0f}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(FontTest, OutlinedGlyphsAreWhiteInsideABlackRim) {
  FontPtr font(kwf_generate_font(ttf_path().c_str(), 24, KWF_FONT_OUTLINE));
  ASSERT_NE(font, nullptr);
  ALLEGRO_BITMAP *glyph = font->glyph['I'].bitmap;
  ASSERT_NE(glyph, nullptr);
  int white = 0, black = 0;
  for (int y = 0; y < al_get_bitmap_height(glyph); y++)
    for (int x = 0; x < al_get_bitmap_width(glyph); x++) {
      unsigned p = pixel_rgba(glyph, x, y);
      white += p == WHITE;
      // The mask ignores the alpha byte: a pixel counts as rim when its colour is pure black and
      // its alpha is at least 0x80.
      black += (p & 0xFFFFFF00u) == 0 && (p & 0xFFu) >= 0x80u;  // mostly opaque black
    }
  EXPECT_GT(white, 10);
  // The rim runs down both sides of the stem.
  EXPECT_GT(black, 20);
}

TEST_F(FontTest, AFontNeedingMoreThanTheLargestSheetIsRefused) {
  // Stdout is captured so that the exact failure message can be compared.
  testing::internal::CaptureStdout();
  // Size 700 needs more than the largest sheet, so generation gives up with the usual message.
  FontPtr font(kwf_generate_font(ttf_path().c_str(), 700, 0));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(font, nullptr);
  EXPECT_EQ(out, "font did not load\n");
}

// --- Bitmap-font images ---------------------------------------------------------------

// A glyph image for Allegro's grabber: yellow borders around 6 x 8 magenta boxes for
// characters 32 to 126, 16 to a row. Box i holds a white column at x = 1, and box "A"
// also a grey, a coloured and a half-transparent pixel.
ALLEGRO_BITMAP *make_glyph_image() {
  // Sixteen boxes of 7 pixels plus a border make the image 113 wide. The 95 glyphs take 6 rows of
  // 9, so it is 55 high.
  constexpr int BOX_W = 6, BOX_H = 8, PER_ROW = 16, GLYPHS = 95;
  ALLEGRO_BITMAP *image = create_filled_bitmap(1 + PER_ROW * (BOX_W + 1), 1 + 6 * (BOX_H + 1),
                                               al_map_rgb(255, 255, 0));
  ALLEGRO_STATE state;
  al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP);
  al_set_target_bitmap(image);
  for (int i = 0; i < GLYPHS; i++) {
    // Box i sits in column i % 16 and row i / 16. "A" is i = 33, so its box starts at (8, 19).
    int x0 = 1 + (i % PER_ROW) * (BOX_W + 1), y0 = 1 + (i / PER_ROW) * (BOX_H + 1);
    for (int y = 0; y < BOX_H; y++)
      for (int x = 0; x < BOX_W; x++) al_put_pixel(x0 + x, y0 + y, al_map_rgb(255, 0, 255));
    for (int y = 0; y < BOX_H; y++) al_put_pixel(x0 + 1, y0 + y, al_map_rgb(255, 255, 255));
    if (i + 32 == 'A') {
      // Inside box "A", column 3 holds grey 128 at row 2, the colour (200, 50, 10) at row 3 and a
      // fully transparent pixel at row 4; the checks below read those places.
      al_put_pixel(x0 + 3, y0 + 2, al_map_rgb(128, 128, 128));
      al_put_pixel(x0 + 3, y0 + 3, al_map_rgb(200, 50, 10));
      al_put_pixel(x0 + 3, y0 + 4, al_map_rgba(0, 0, 0, 0));
    }
  }
  // Restores the previous target bitmap so that later drawing does not go into the image.
  al_restore_state(&state);
  return image;
}

TEST_F(FontTest, BitmapFontImagesBecomeGreyLevelsOverTransparency) {
  ALLEGRO_BITMAP *image = make_glyph_image();
  ASSERT_TRUE(al_save_bitmap(file("glyphs.png").c_str(), image));
  al_destroy_bitmap(image);
  AllegroFontPtr font(kwf_load_bitmap_font(file("glyphs.png").c_str()));
  ASSERT_NE(font, nullptr);
  // Each glyph takes the 6 by 8 box it was grabbed from.
  EXPECT_EQ(al_get_text_width(font.get(), "A"), 6);
  EXPECT_EQ(al_get_font_line_height(font.get()), 8);
  int range[2] = {0, 0};
  // The image holds exactly one range, characters 32 to 126.
  EXPECT_EQ(al_get_font_ranges(font.get(), 1, range), 1);
  EXPECT_EQ(range[0], 32);
  EXPECT_EQ(range[1], 126);

  KWF_CANVAS canvas(16, 16);
  // With this blender the canvas receives the glyph's pixels tinted white, so the values below are
  // the converted image itself.
  al_set_blender(ALLEGRO_ADD, ALLEGRO_ONE, ALLEGRO_ZERO);  // copy the glyph's pixels as they are
  al_draw_text(font.get(), al_map_rgb(255, 255, 255), 0, 0, 0, "A");
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 1, 5), WHITE);        // white: grey level 255
  // Grey 128 becomes 0x80 in every channel, alpha included: grey over transparency.
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 3, 2), 0x80808080u);  // grey 128: also its opacity
  // The colour (200, 50, 10) keeps only its red level 200, which is 0xC8, in every channel.
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 3, 3), 0xC8C8C8C8u);  // any colour: its red level
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 3, 4), CLEAR);        // transparent stays
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 0, 5), CLEAR);        // magenta background goes

  // Size 0 with an image source builds cells from the bitmap font: 6 by 8 plus margin 1 minus 2
  // gives 5 by 7.
  FontPtr generated(kwf_generate_font(file("glyphs.png").c_str(), 0, 0));
  ASSERT_NE(generated, nullptr);
  EXPECT_EQ(generated->glyph['A'].width, 6 + 1 - 2);
  EXPECT_EQ(generated->glyph['A'].height, 8 + 1 - 2);
}

// --- Bad files ------------------------------------------------------------------------

// Images are made when the test runs (Allegro is up only then).
std::string sheet_png(int width, int height) {
  // A white image of the given size turned into PNG bytes; the bitmap is freed before returning.
  ALLEGRO_BITMAP *sheet = create_filled_bitmap(width, height, al_map_rgb(255, 255, 255));
  std::string bytes = png_bytes(sheet);
  al_destroy_bitmap(sheet);
  return bytes;
}
std::string small_sheet() { return sheet_png(32, 32); }
// A 65536 by 1 sheet lets the settings address the last columns of a very wide image.
std::string wide_sheet() { return sheet_png(65536, 1); }
// The first 40 bytes of a valid PNG: a header with the image data cut off.
std::string truncated_sheet() { return small_sheet().substr(0, 40); }
std::string zero_sized_image() { return png_claiming_size(0, 0); }
std::string garbage() {
  std::string bytes;
  // Repeatable bytes from a multiply and shift, used both as an image and as settings text.
  for (int i = 0; i < 4096; i++) bytes += static_cast<char>((i * 7919) >> 3);
  return bytes;
}

struct BAD_FONT_CASE {
  const char *name;
  std::string (*image)();  // makes the bytes of font.png; null: no file
  std::string settings;    // bytes of font.ini; empty: no file
  bool loads;
  int valid_glyphs;        // glyphs with a bitmap when it loads
  size_t padding = 0;      // bytes of '#' added to the settings (made when the test runs)
};
std::ostream &operator<<(std::ostream &out, const BAD_FONT_CASE &c) { return out << c.name; }

// Builds one glyph section. The long long parameters let cases write values beyond the int range,
// such as 99999999999.
std::string glyph_settings(int index, long long x, long long y, long long w, long long h) {
  return "[glyph " + std::to_string(index) + "]\nx=" + std::to_string(x) + "\ny=" + std::to_string(y) +
         "\nwidth=" + std::to_string(w) + "\nheight=" + std::to_string(h) + "\n";
}

// On the 32 by 32 sheet only glyph 65 at (0, 0, 8, 8) fits. Glyph 66 ends at 38, 67 starts at -1,
// 68 has a negative width, 69 overflows int when position and size are added, and 70 is beyond
// int. On the wide sheet, 65530 + 6 ends exactly at 65536 and loads, while 65531 + 6 is one column
// past the edge. Settings longer than 1 << 20 bytes must make the load fail, while nan and inf
// only need to be tamed.
std::vector<BAD_FONT_CASE> bad_font_cases() {
  return {
      {"NoImage", nullptr, "[Settings]\nscale=1\n", false, 0},
      {"TruncatedImage", truncated_sheet, "", false, 0},
      {"BinaryImage", garbage, "", false, 0},
      {"ZeroByZeroImage", zero_sized_image, "", false, 0},
      {"NoSettingsGivesEmptyGlyphs", small_sheet, "", true, 0},
      {"BinarySettings", small_sheet, garbage(), true, 0},
      {"HugeSettings", small_sheet, "[Settings]\n", false, 0, (1 << 20) + 1},
      {"NotANumberScale", small_sheet, "[Settings]\nscale=nan\nadjust=inf\n" + glyph_settings(65, 0, 0, 8, 8),
       true, 1},
      {"RectanglesOutsideTheSheet", small_sheet,
       glyph_settings(65, 0, 0, 8, 8) + glyph_settings(66, 30, 0, 8, 8) +
           glyph_settings(67, -1, 0, 4, 4) + glyph_settings(68, 0, 0, -3, 4) +
           glyph_settings(69, 2147483647, 2147483647, 2147483647, 2147483647) +
           glyph_settings(70, 0, 0, 99999999999, 4),
       true, 1},
      {"SheetOf65536PixelsWide", wide_sheet,
       glyph_settings(65, 65530, 0, 6, 1) + glyph_settings(66, 65531, 0, 6, 1), true, 1},
  };
}

struct BadFontTest : FontTest, ::testing::WithParamInterface<BAD_FONT_CASE> {};

TEST_P(BadFontTest, FailsByReturnValueOrLoadsOnlyWhatLiesOnTheSheet) {
  const BAD_FONT_CASE &c = GetParam();
  // A null image maker leaves font.png unwritten, and empty settings leave font.ini unwritten.
  if (c.image) {
    ASSERT_TRUE(write_test_file(file("font.png"), c.image()));
  }
  if (!c.settings.empty()) {
    // The padding is appended here, so the string of over a megabyte is built only when the case
    // runs.
    ASSERT_TRUE(write_test_file(file("font.ini"), c.settings + std::string(c.padding, '#')));
  }
  FontPtr font(kwf_load_font(file("font.png").c_str()));
  // If success differs from the case the test stops, and a font that was rightly refused has
  // nothing more to check.
  ASSERT_EQ(font != nullptr, c.loads);
  if (!font) return;
  // Non-finite numbers from the settings, such as nan or inf, must not survive into the loaded
  // font.
  EXPECT_TRUE(std::isfinite(font->scale) && std::isfinite(font->adjust));
  int valid = 0;
  // Counts the glyphs that got a bitmap; a rejected rectangle leaves the bitmap null.
  for (const KWF_FONT_GLYPH &glyph : font->glyph) valid += glyph.bitmap != nullptr;
  EXPECT_EQ(valid, c.valid_glyphs);
  // Measuring and drawing a font with empty glyphs reads nothing outside the sheet.
  EXPECT_TRUE(std::isfinite(kwf_get_text_width(font.get(), "ABCDEFG")));
  KWF_CANVAS canvas(64, 64);
  // Drawing the same text onto a canvas runs the draw path over the same glyphs; it only has to
  // finish.
  kwf_draw_text(font.get(), al_map_rgb(255, 255, 255), 0, 0, 0, 0, 0, 0, "ABCDEFG");
}

INSTANTIATE_TEST_SUITE_P(Fonts, BadFontTest, ::testing::ValuesIn(bad_font_cases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(FontTest, GeneratingFromAMissingOrBrokenSourceSaysSo) {
  ASSERT_TRUE(write_test_file(file("broken.ttf"), "not a font at all"));
  ASSERT_TRUE(write_test_file(file("broken.png"), "not an image either"));
  // Two missing paths and two files holding plain text, one named like a TrueType font and one
  // like an image; each must fail with the same message.
  for (const std::string &path : {file("missing.ttf"), file("broken.ttf"), file("broken.png"),
                                  file("missing.png")}) {
    testing::internal::CaptureStdout();
    FontPtr font(kwf_generate_font(path.c_str(), 20, 0));
    EXPECT_EQ(font, nullptr) << path;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "font did not load\n") << path;
  }
}

// --- Measuring ----------------------------------------------------------------------

struct MEASURE_CASE {
  const char *name;
  float adjust, scale;
  const char *text;
  float width;
};
std::ostream &operator<<(std::ostream &out, const MEASURE_CASE &c) { return out << c.name; }

struct FontMeasureTest : FontTest, ::testing::WithParamInterface<MEASURE_CASE> {};

// The width is 2 plus scale times the sum of each byte's glyph width less adjust. For "ab" with
// adjust 1 and scale 2 that is 2 + 2 × (9 + 9) = 38, and the empty text still measures 2.
TEST_P(FontMeasureTest, WidthIsTheGlyphWidthsLessAdjustTimesScalePlusTwo) {
  const MEASURE_CASE &c = GetParam();
  FontPtr font = make_block_font(c.adjust, c.scale);
  EXPECT_FLOAT_EQ(kwf_get_text_width(font.get(), c.text), c.width);
}

// More worked numbers: "a b" is 2 + 10 + 5 + 10 = 27, "é" is two 6-wide bytes for 14, and "a\nb"
// counts the newline byte as a 10-wide glyph for 32.
INSTANTIATE_TEST_SUITE_P(
    Fonts, FontMeasureTest,
    ::testing::Values(MEASURE_CASE{"EmptyText", 1, 1, "", 2},
                      MEASURE_CASE{"OneGlyphWithAdjust", 1, 1, "a", 11},
                      MEASURE_CASE{"TwoGlyphs", 0, 1, "ab", 22},
                      MEASURE_CASE{"SpacesCount", 0, 1, "a b", 27},
                      MEASURE_CASE{"ScaledAndAdjusted", 1, 2, "ab", 38},
                      MEASURE_CASE{"Utf8BytesAreGlyphsEach", 0, 1, "\xC3\xA9", 14},
                      MEASURE_CASE{"NewlineIsAGlyphToo", 0, 1, "a\nb", 32}),
    [](const auto &info) { return std::string(info.param.name); });

// The height is the space glyph's height less twice adjust, times scale: (16 - 2) × 2 = 28 for
// adjust 1 and scale 2. Without a space glyph it is 0.
TEST_F(FontTest, LineHeightIsTheSpaceGlyphLessTwiceAdjustTimesScale) {
  EXPECT_FLOAT_EQ(kwf_get_font_line_height(make_block_font(0, 1).get()), 16);
  EXPECT_FLOAT_EQ(kwf_get_font_line_height(make_block_font(1, 2).get()), 28);
  EXPECT_FLOAT_EQ(kwf_get_font_line_height(make_block_font(0, 1, {{' ', 0}}).get()), 0);
}

// --- Wrapping -----------------------------------------------------------------------

struct WRAP_CASE {
  const char *name;
  float width, indent;
  std::string text;
  std::vector<std::string> lines;
};
std::ostream &operator<<(std::ostream &out, const WRAP_CASE &c) { return out << c.name; }

struct FontWrapTest : FontTest, ::testing::WithParamInterface<WRAP_CASE> {};

// Block font, adjust 0: a line measures 2 + 10 per letter + 5 per space (+ 6 per byte
// of a UTF-8 sequence).
TEST_P(FontWrapTest, BreaksIntoTheExpectedLines) {
  const WRAP_CASE &c = GetParam();
  FontPtr font = make_block_font(0, 1);
  // make_unique value-initialises the line table, so fields that the wrap leaves alone start at
  // zero.
  auto data = std::make_unique<KWF_TEXT_LINE_DATA>();
  // The first line may be width wide; later lines lose indent from that width.
  kwf_create_text_line_data(data.get(), font.get(), c.width, c.indent, c.text.c_str());
  EXPECT_EQ(data->font, font.get());
  EXPECT_EQ(data->indent, c.indent);
  // Copies data->lines entries of the line table into strings for a whole-vector comparison.
  std::vector<std::string> lines(data->line, data->line + data->lines);
  EXPECT_EQ(lines, c.lines);
}

std::vector<std::string> repeated(const std::string &line, int count) {
  return std::vector<std::string>(count, line);
}

// "ab cd" measures 2 + 20 + 5 + 20 = 47, so width 47 keeps it on one line and 46 breaks it. At
// width 50 a space after "ab cd" would reach 52, so it is dropped. "abcd" measures 42 and "abcde"
// 52 against a width of 45, and each "é" adds 12, so three of them reach 38. With width 50 and
// indent 20, later lines get 30: room for "ef" (22) but not "ef gh" (47). Width 15 fits one "a"
// (12) per line, and a line holds 255 bytes.
INSTANTIATE_TEST_SUITE_P(
    Fonts, FontWrapTest,
    ::testing::Values(
        WRAP_CASE{"FitsOnOneLine", 100, 0, "ab cd", {"ab cd"}},
        WRAP_CASE{"ExactlyFullLineStays", 47, 0, "ab cd", {"ab cd"}},
        WRAP_CASE{"OnePixelLessBreaks", 46, 0, "ab cd", {"ab", "cd"}},
        WRAP_CASE{"OverflowingSpaceIsDropped", 50, 0, "ab cd ef", {"ab cd", "ef"}},
        WRAP_CASE{"WordMovesToTheNextLine", 60, 0, "ab cd efg", {"ab cd", "efg"}},
        WRAP_CASE{"LeadingSpacesStay", 1000, 0, "  ab", {"  ab"}},
        WRAP_CASE{"NewlineEndsTheLineAndStaysInIt", 1000, 0, "ab\ncd", {"ab\n", "cd"}},
        WRAP_CASE{"WordWiderThanTheLineIsBroken", 45, 0, "abcdefgh", {"abcd", "efgh"}},
        WRAP_CASE{"GlyphWiderThanTheLineGetsALineOfItsOwn", 5, 0, "ab", {"a", "b"}},
        WRAP_CASE{"Utf8CharactersAreNeverSplit", 38, 0, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
                  {"\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9"}},
        WRAP_CASE{"Utf8WordsBreakAtSpaces", 40, 0, "\xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9",
                  {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"}},
        WRAP_CASE{"LaterLinesAreNarrowerByTheIndent", 50, 20, "ab cd ef gh", {"ab cd", "ef", "gh"}},
        WRAP_CASE{"EmptyTextHasNoLines", 100, 0, "", {}},
        WRAP_CASE{"TextBeyondSixtyFourLinesIsDropped", 15, 0, std::string(100, 'a'), repeated("a", 64)},
        WRAP_CASE{"LinesLongerThan255BytesAreCut", 1e9f, 0, std::string(300, 'a'),
                  {std::string(255, 'a'), std::string(45, 'a')}},
        WRAP_CASE{"FullLineBreaksBeforeAUtf8Character", 1e9f, 0,
                  std::string(254, 'a') + "\xC3\xA9", {std::string(254, 'a'), "\xC3\xA9"}},
        // An overlong form is no character: its bytes may part like any other two.
        WRAP_CASE{"FullLineTakesAMalformedByteAlone", 1e9f, 0, std::string(254, 'a') + "\xC0\x80",
                  {std::string(254, 'a') + "\xC0", "\x80"}}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Drawing ------------------------------------------------------------------------

// A 960x540 canvas seen through a one-to-one view with its vanishing point at (480, 270).
struct FontDrawTest : FontTest {
  // A 960 by 540 test view; the drawing tests select it before each draw so that text goes through
  // its projection.
  KWF_TEST_VIEW game_view{960, 540};
  KWF_VIEW *view = game_view.view;
};

struct ALIGN_CASE {
  const char *name;
  float adjust;
  int flags;
  const char *text;
  int first, last;  // drawn columns for the text placed at x = 100
};
std::ostream &operator<<(std::ostream &out, const ALIGN_CASE &c) { return out << c.name; }

struct FontAlignTest : FontDrawTest, ::testing::WithParamInterface<ALIGN_CASE> {};

// Draws at (100, 50) with depth 0 and no wrap width, then reads which columns are drawn on row 55,
// inside the glyphs' 16-pixel band.
TEST_P(FontAlignTest, PenStartsWhereTheAlignmentPutsIt) {
  const ALIGN_CASE &c = GetParam();
  FontPtr font = make_block_font(c.adjust, 1);
  KWF_CANVAS canvas(960, 540);
  kwf_select_view(view);
  // After the position come depth, wrap width, indent and flags, as the calls in this file use
  // them.
  kwf_draw_text(font.get(), al_map_rgb(255, 255, 255), 100, 50, 0, 0, 0, c.flags, c.text);
  EXPECT_EQ(drawn_columns(canvas.bitmap, 55), std::make_pair(c.first, c.last));
}

// Right alignment ends the 40-wide measure at x, so glyphs start at 60 and the last pixel is 97;
// centring starts them at 80. With adjust 1, "ab" starts at 99 and its second glyph at 108, ending
// at 117. In the newline case "b" lands at 110 to 119, so when drawing, the newline neither draws
// nor moves the pen, unlike when measuring.
INSTANTIATE_TEST_SUITE_P(
    Fonts, FontAlignTest,
    // "aaa!" measures 2 + 30 + 8 = 40 with adjust 0; "ab" 2 + 9 + 9 = 20 with adjust 1,
    // where each glyph also moves one pixel left of the pen.
    ::testing::Values(ALIGN_CASE{"LeftEdgeAtX", 0, 0, "aaa!", 100, 137},
                      ALIGN_CASE{"RightEndAtX", 0, KWF_FONT_ALIGN_RIGHT, "aaa!", 60, 97},
                      ALIGN_CASE{"CentredOnX", 0, KWF_FONT_ALIGN_CENTRE, "aaa!", 80, 117},
                      ALIGN_CASE{"AdjustOverlapsGlyphs", 1, 0, "ab", 99, 117},
                      ALIGN_CASE{"CentredWithAdjust", 1, KWF_FONT_ALIGN_CENTRE, "ab", 89, 107},
                      ALIGN_CASE{"NewlineDrawsNothingAndStaysOnTheLine", 0, 0, "a\nb", 100, 119}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FontDrawTest, TextShrinksTowardTheVanishingPointWithDepth) {
  FontPtr font = make_block_font(0, 1);
  KWF_CANVAS canvas(960, 540);
  kwf_select_view(view);
  // At z = 960 the text (100, 50)-(120, 66) projects to (290, 160)-(300, 168).
  kwf_draw_text(font.get(), al_map_rgb(255, 0, 0), 100, 50, 960, 0, 0, 0, "ab");
  // At depth 960 every distance from (480, 270) is halved, e.g. (100 - 480) / 2 + 480 = 290. Row
  // 164 crosses the halved glyphs, which cover columns 290 to 299 with 300 excluded.
  EXPECT_EQ(drawn_columns(canvas.bitmap, 164), std::make_pair(290, 299));
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 295, 161), 0xFF0000FFu);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 295, 158), CLEAR);
  EXPECT_EQ(pixel_rgba(canvas.bitmap, 295, 169), CLEAR);
  // The draw must not leave Allegro's held-drawing mode on after it returns.
  EXPECT_FALSE(al_is_bitmap_drawing_held());
  // Behind the viewer nothing is drawn.
  KWF_CANVAS behind(960, 540);
  kwf_select_view(view);
  // Negative depth puts the text behind the viewer; drawn_columns gives (-1, -1) for an empty row.
  kwf_draw_text(font.get(), al_map_rgb(255, 0, 0), 100, 50, -960, 0, 0, 0, "ab");
  EXPECT_EQ(drawn_columns(behind.bitmap, 55), std::make_pair(-1, -1));
}

TEST_F(FontDrawTest, WrappedTextDrawsLaterLinesIndentedOneLineHeightDown) {
  FontPtr font = make_block_font(0, 1);
  KWF_CANVAS canvas(960, 540);
  kwf_select_view(view);
  // Wrap width 50 and indent 20 with centring; only where each line lands is checked.
  kwf_draw_text(font.get(), al_map_rgb(255, 255, 255), 100, 50, 0, 50, 20,
                KWF_FONT_ALIGN_CENTRE, "ab cd ef");
  // "ab cd" covers 10 + 10 + 5 + 10 + 10 = 45 columns starting at x. "ef" starts 20 further right
  // and one 16-pixel line lower, and a third row stays empty.
  EXPECT_EQ(drawn_columns(canvas.bitmap, 55), std::make_pair(100, 144));   // "ab cd"
  EXPECT_EQ(drawn_columns(canvas.bitmap, 71), std::make_pair(120, 139));   // "ef"
  EXPECT_EQ(drawn_columns(canvas.bitmap, 87), std::make_pair(-1, -1));
}

TEST_F(FontDrawTest, FormattedTextIsDrawnAsItsResult) {
  FontPtr font = make_block_font(0, 1);
  KWF_CANVAS canvas(960, 540);
  kwf_select_view(view);
  // The formatted text is "12ab": four 10-wide glyphs from column 100 to 139.
  kwf_draw_textf(font.get(), al_map_rgb(255, 255, 255), 100, 50, 0, 0, 0, 0, "%d%s", 12, "ab");
  EXPECT_EQ(drawn_columns(canvas.bitmap, 55), std::make_pair(100, 139));
}

// --- Resource handlers --------------------------------------------------------------

TEST_F(FontTest, ResourceManagerLoadsAndReloadsFrameworkFonts) {
  // The handlers must be registered before kwf_load_resource can build any of the three font
  // types.
  kwf_register_font_resource_handlers();
  FontPtr saved(kwf_generate_font(ttf_path().c_str(), 20, 0));
  ASSERT_TRUE(saved && kwf_save_font(saved.get(), file("font.png").c_str()));
  ALLEGRO_BITMAP *image = make_glyph_image();
  ASSERT_TRUE(al_save_bitmap(file("glyphs.png").c_str(), image));
  al_destroy_bitmap(image);

  KWF_FONT *from_file = nullptr, *generated = nullptr;
  ALLEGRO_FONT *glyphs = nullptr;
  // kwf_resources counts manager entries. Each load adds one, which the final loop must remove
  // again.
  int entries = kwf_resources;
  // The manager writes each new object into the variable whose address it is given.
  ASSERT_NE(kwf_load_resource(reinterpret_cast<void **>(&from_file), KWF_RESOURCE_TYPE_FONT_FILE,
                              file("font.png").c_str(), 0, 0, 0), nullptr);
  ASSERT_NE(kwf_load_resource(reinterpret_cast<void **>(&generated), KWF_RESOURCE_TYPE_GENERATED_FONT,
                              ttf_path().c_str(), 20, KWF_FONT_OUTLINE, 0), nullptr);
  ASSERT_NE(kwf_load_resource(reinterpret_cast<void **>(&glyphs), KWF_RESOURCE_TYPE_BITMAP_FONT,
                              file("glyphs.png").c_str(), 1, 0, 0), nullptr);
  EXPECT_EQ(from_file->glyph['A'].width, saved->glyph['A'].width);
  EXPECT_EQ(generated->adjust, 1.0f);
  EXPECT_EQ(kwf_resources, entries + 3);

  // Unloading sets each registered variable to null, and reloading builds the objects again into
  // the same variables.
  kwf_unload_resources();
  EXPECT_EQ(from_file, nullptr);
  EXPECT_EQ(generated, nullptr);
  EXPECT_EQ(glyphs, nullptr);
  kwf_reload_resources();
  ASSERT_NE(from_file, nullptr);
  ASSERT_NE(generated, nullptr);
  ASSERT_NE(glyphs, nullptr);
  EXPECT_EQ(from_file->glyph['A'].width, saved->glyph['A'].width);
  EXPECT_EQ(al_get_text_width(glyphs, "A"), 6);
  // An open file is not a source these loaders read.
  EXPECT_EQ(kwf_resource_handler[KWF_RESOURCE_TYPE_FONT_FILE].load(nullptr, file("font.png").c_str(), 0, 0, 5),
            nullptr);

  // Destroying each object removes its entry, so the count returns to where it started.
  for (void *object : {static_cast<void *>(from_file), static_cast<void *>(generated),
                       static_cast<void *>(glyphs)})
    EXPECT_TRUE(kwf_destroy_resource(object));
  EXPECT_EQ(kwf_resources, entries);
}

}  // namespace
