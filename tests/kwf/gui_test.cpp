// Menu GUI: navigation, building and describing menus, centring, selection and activation
// by mouse and touch (measured by a fixed-size test driver), and drawing with the default
// driver into memory bitmaps with the game's TrueType font and probing the pixels.
#include "kwf/gui.h"

#include <allegro5/allegro_font.h>
#include <allegro5/allegro_ttf.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kwf/input.h"
#include "kwf/resource.h"
#include "tests/support/case_name.h"
#include "tests/support/kwf_canvas.h"

namespace {

// The same TrueType font file as the font tests use, taken from the build tree.
const std::string FONT_PATH = std::string(STRUMVALE_BUILD_DIR) + "/data/teen.ttf";
// pixel_rgba values keep alpha in the low byte: WHITE is opaque white and CLEAR is fully
// transparent.
constexpr unsigned WHITE = 0xFFFFFFFFu;
constexpr unsigned CLEAR = 0u;

// A shadow pixel over a clear canvas: black at half alpha (rounding either way).
bool is_half_black(unsigned pixel) {
  // Alpha is the lowest byte; the three colour bytes must all be zero.
  int alpha = static_cast<int>(pixel & 0xFF);
  return (pixel & 0xFFFFFF00u) == 0 && alpha >= 127 && alpha <= 128;
}

// ---- shared helpers

// Puts the module state and the input tables a test touches back to rest.
void reset_gui_and_input() {
  // With no driver set, the menu functions use the default driver, which the drawing tests depend
  // on.
  kwf_set_gui_driver(nullptr);
  // These module globals persist between tests; a stale mouse position would make the next tick
  // see movement.
  kwf_gui_mouse_x = kwf_gui_mouse_y = kwf_gui_hover_y = 0;
  kwf_gui_left_clicked = false;
  kwf_mouse_x = kwf_mouse_y = 0;
  memset(kwf_mouse_button, 0, sizeof kwf_mouse_button);
  // kwf_touch slots keep their active and released flags across tests unless they are cleared.
  memset(kwf_touch, 0, sizeof kwf_touch);
}

// Counts activations per element index and remembers the last menu a callback was given.
struct ACTIVATIONS {
  int count[KWF_GUI_MAX_ELEMENTS] = {};
  KWF_GUI *menu_seen = nullptr;
  int total() const {
    int sum = 0;
    for (int n : count) sum += n;
    return sum;
  }
};

// Has the callback signature: the data passed to the processing or activating call, the element's
// index, and its menu.
int count_activation(void *data, int index, KWF_GUI *menu) {
  auto *activations = static_cast<ACTIVATIONS *>(data);
  activations->count[index]++;
  activations->menu_seen = menu;
  return 0;
}

// Every element measures 200 by 20, so hit tests do not depend on a font.
constexpr float LINE_WIDTH = 200, LINE_HEIGHT = 20;
float fixed_width(KWF_GUI_ELEMENT *) { return LINE_WIDTH; }
float fixed_height(KWF_GUI_ELEMENT *) { return LINE_HEIGHT; }
void draw_nothing(KWF_GUI *, int, bool) {}
// The driver fields in order: element width, element height, and render_element, which does
// nothing so that the pointer tests need no canvas.
KWF_GUI_DRIVER fixed_driver = {fixed_width, fixed_height, draw_nothing};

// Adds a borrowed "line" text with no font variable, which the fixed driver never reads. Returns 1
// when the element was stored and 0 when the table is full.
int add_line(KWF_GUI *menu, int ox, int oy, int flags, KWF_GUI_PROC proc = count_activation) {
  return kwf_add_gui_text_element(menu, proc, "line", nullptr, ox, oy, al_map_rgb(255, 255, 255),
                                  flags);
}

// ---- navigation

struct NAVIGATION_CASE {
  const char *name;
  std::vector<int> flags;  // one element per entry
  int start;
  bool next;
  int expected;
};
void PrintTo(const NAVIGATION_CASE &c, std::ostream *out) { *out << c.name; }

class GuiNavigationTest : public ::testing::TestWithParam<NAVIGATION_CASE> {};

// Builds one line per flags entry, 20 apart, sets the selection directly and moves once.
TEST_P(GuiNavigationTest, MovesToTheExpectedElement) {
  const NAVIGATION_CASE &c = GetParam();
  KWF_GUI *menu = kwf_create_gui(0, 0);
  ASSERT_NE(menu, nullptr);
  for (size_t i = 0; i < c.flags.size(); i++)
    add_line(menu, 0, static_cast<int>(i) * 20, c.flags[i]);
  // Setting selected directly lets the cases start from none (-1) or from an index beyond the
  // table.
  menu->selected = c.start;
  if (c.next)
    kwf_select_next_gui_element(menu);
  else
    kwf_select_previous_gui_element(menu);
  EXPECT_EQ(menu->selected, c.expected);
  kwf_destroy_gui(menu);
}

const int S = KWF_GUI_STATIC;
// Static elements are skipped in both directions and the search wraps, so from 2 forward it lands
// on 1, past the caption at 0. From none, next gives the first selectable element and previous
// gives the last. Without any selectable element the result is -1, and 50 in a three-element menu
// counts as none, so previous gives 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, GuiNavigationTest,
    ::testing::Values(
        NAVIGATION_CASE{"NextFromNoneSkipsCaption", {S, 0, 0}, -1, true, 1},
        NAVIGATION_CASE{"PreviousFromFirstGoesToLast", {S, 0, 0}, 0, false, 2},
        NAVIGATION_CASE{"PreviousFromNoneGoesToLast", {S, 0, 0}, -1, false, 2},
        NAVIGATION_CASE{"NextWrapsPastCaption", {S, 0, 0}, 2, true, 1},
        NAVIGATION_CASE{"PreviousWrapsPastCaption", {S, 0, 0}, 1, false, 2},
        NAVIGATION_CASE{"NextSkipsStaticRun", {0, S, S, 0}, 0, true, 3},
        NAVIGATION_CASE{"SingleSelectableStaysPut", {S, 0, S}, 1, true, 1},
        NAVIGATION_CASE{"OnlyStaticNextFindsNothing", {S, S}, -1, true, -1},
        NAVIGATION_CASE{"OnlyStaticPreviousFindsNothing", {S, S}, 0, false, -1},
        NAVIGATION_CASE{"EmptyMenuNext", {}, -1, true, -1},
        NAVIGATION_CASE{"EmptyMenuPrevious", {}, 0, false, -1},
        NAVIGATION_CASE{"SelectionBeyondTableCountsAsNone", {0, 0, 0}, 50, false, 2}),
    CASE_NAME());

// ---- building menus

TEST(GuiBuildTest, TextElementsBorrowOrCopyTheirText) {
  ALLEGRO_FONT *font = nullptr;
  char text[] = "Resume";
  ALLEGRO_COLOR colour = al_map_rgba_f(0.25f, 0.5f, 0.75f, 1);
  // A new menu has no elements, no selection (-1) and the given origin.
  KWF_GUI *menu = kwf_create_gui(8, 9);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->selected, -1);
  EXPECT_EQ(menu->element_count, 0);
  EXPECT_EQ(menu->ox, 8);
  EXPECT_EQ(menu->oy, 9);
  // The first element borrows both the caller's text buffer and the font variable's address; the
  // call returns 1 once the element is stored.
  ASSERT_EQ(kwf_add_gui_text_element(menu, count_activation, text, &font, 3, 40, colour,
                                     KWF_GUI_SHADOW), 1);
  ASSERT_EQ(kwf_add_gui_text_element(menu, nullptr, text, &font, 3, 60, colour,
                                     KWF_GUI_SHADOW | KWF_GUI_OWN_COPY), 1);
  ASSERT_EQ(menu->element_count, 2);

  const KWF_GUI_ELEMENT &borrowed = menu->element[0];
  EXPECT_EQ(borrowed.type, KWF_GUI_TYPE_TEXT);
  EXPECT_EQ(borrowed.text, text);
  // The element keeps the address of the font variable, not the font, so a font placed there later
  // is the one used.
  EXPECT_EQ(borrowed.resource, reinterpret_cast<void **>(&font));
  EXPECT_EQ(borrowed.proc, count_activation);
  EXPECT_EQ(borrowed.description, nullptr);
  EXPECT_EQ(borrowed.ox, 3);
  EXPECT_EQ(borrowed.oy, 40);
  EXPECT_EQ(borrowed.flags, KWF_GUI_SHADOW);
  // New elements get shadow offsets of 2 by 2.
  EXPECT_EQ(borrowed.shadow_x, 2);
  EXPECT_EQ(borrowed.shadow_y, 2);
  EXPECT_EQ(memcmp(&borrowed.color, &colour, sizeof colour), 0);

  const KWF_GUI_ELEMENT &copied = menu->element[1];
  EXPECT_NE(copied.text, text);
  // The new text has the same length as "Resume", so it fits the 7-byte buffer. The borrowed
  // element now shows it, while the copy keeps the old text.
  strcpy(text, "Quit!!");  // the caller's buffer is reused, as a menu builder does
  EXPECT_STREQ(copied.text, "Resume");
  EXPECT_STREQ(borrowed.text, "Quit!!");
  kwf_destroy_gui(menu);
}

TEST(GuiBuildTest, ImageElementsStartWithTheTextShadowOffsets) {
  ALLEGRO_BITMAP *bitmap = nullptr;
  KWF_GUI *menu = kwf_create_gui(0, 0);
  ASSERT_NE(menu, nullptr);
  // Image elements store the address of the caller's bitmap variable, have no text and start with
  // the same 2 by 2 offsets.
  ASSERT_EQ(kwf_add_gui_image_element(menu, count_activation, &bitmap, 5, 6, KWF_GUI_CENTRED), 1);
  const KWF_GUI_ELEMENT &image = menu->element[0];
  EXPECT_EQ(image.type, KWF_GUI_TYPE_IMAGE);
  EXPECT_EQ(image.resource, reinterpret_cast<void **>(&bitmap));
  EXPECT_EQ(image.text, nullptr);
  EXPECT_EQ(image.description, nullptr);
  EXPECT_EQ(image.ox, 5);
  EXPECT_EQ(image.oy, 6);
  EXPECT_EQ(image.shadow_x, 2);
  EXPECT_EQ(image.shadow_y, 2);
  kwf_destroy_gui(menu);
}

TEST(GuiBuildTest, The129thElementIsRefusedAndNothingIsOverwritten) {
  KWF_GUI *menu = kwf_create_gui(11, 12);
  ASSERT_NE(menu, nullptr);
  // Fills the table to KWF_GUI_MAX_ELEMENTS; each element is an own copy, so the menu frees its
  // texts on destroy.
  for (int i = 0; i < KWF_GUI_MAX_ELEMENTS; i++)
    ASSERT_EQ(add_line(menu, i, i, KWF_GUI_OWN_COPY), 1) << "element " << i;
  // A field stored after the table is set to 7, so that a write one past the last element would
  // show.
  menu->hover_top = 7;
  EXPECT_EQ(add_line(menu, 99, 99, KWF_GUI_OWN_COPY), 0);
  // Image elements are refused the same way; the null bitmap variable is never reached.
  EXPECT_EQ(kwf_add_gui_image_element(menu, nullptr, nullptr, 99, 99, 0), 0);
  EXPECT_EQ(menu->element_count, KWF_GUI_MAX_ELEMENTS);
  EXPECT_EQ(menu->ox, 11);
  EXPECT_EQ(menu->oy, 12);
  EXPECT_EQ(menu->selected, -1);
  EXPECT_EQ(menu->hover_top, 7);
  // The last stored element still has its own x, so neither refused call wrote over it.
  EXPECT_EQ(menu->element[KWF_GUI_MAX_ELEMENTS - 1].ox, KWF_GUI_MAX_ELEMENTS - 1);
  kwf_destroy_gui(menu);
}

TEST(GuiBuildTest, DescriptionGoesToTheLastElementAndIsCopiedUnderOwnCopy) {
  KWF_GUI *menu = kwf_create_gui(0, 0);
  ASSERT_NE(menu, nullptr);
  // Describing returns 0 when there is no element or no menu.
  EXPECT_EQ(kwf_describe_last_gui_element(menu, "nothing to describe"), 0);
  EXPECT_EQ(kwf_describe_last_gui_element(nullptr, "no menu"), 0);

  const char *borrowed = "Plays the song";
  add_line(menu, 0, 0, 0);
  EXPECT_EQ(kwf_describe_last_gui_element(menu, borrowed), 1);
  // Without own-copy, the description is the caller's pointer itself.
  EXPECT_EQ(menu->element[0].description, borrowed);

  std::string buffer = "Your profile";
  add_line(menu, 0, 20, KWF_GUI_OWN_COPY);
  EXPECT_EQ(kwf_describe_last_gui_element(menu, buffer.c_str()), 1);
  // Describing again replaces the copy; the first copy must not leak.
  EXPECT_EQ(kwf_describe_last_gui_element(menu, buffer.c_str()), 1);
  buffer = "Overwritten!";
  EXPECT_STREQ(menu->element[1].description, "Your profile");
  EXPECT_EQ(menu->element[0].description, borrowed) << "only the last element is described";
  kwf_destroy_gui(menu);
}

TEST(GuiBuildTest, SetShadowTruncatesAndLeavesLaterElementsAtTheirDefaults) {
  KWF_GUI *menu = kwf_create_gui(0, 0);
  ASSERT_NE(menu, nullptr);
  add_line(menu, 0, 0, 0);
  add_line(menu, 0, 20, 0);
  // The offsets are truncated toward zero, 3.9 to 3 and -1.7 to -1, and reach only the elements
  // already in the menu.
  kwf_set_gui_shadow(menu, 3.9f, -1.7f);
  add_line(menu, 0, 40, 0);
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(menu->element[i].shadow_x, 3) << i;
    EXPECT_EQ(menu->element[i].shadow_y, -1) << i;
  }
  // The element added afterwards keeps the default 2 by 2.
  EXPECT_EQ(menu->element[2].shadow_x, 2);
  EXPECT_EQ(menu->element[2].shadow_y, 2);
  kwf_destroy_gui(menu);
}

// ---- centring (fixed-size lines)

struct CENTRE_CASE {
  const char *name;
  std::vector<int> element_y;
  float top, bottom;
  int expected_oy;
};
void PrintTo(const CENTRE_CASE &c, std::ostream *out) { *out << c.name; }

class GuiCentreTest : public ::testing::TestWithParam<CENTRE_CASE> {
 protected:
  // Centring asks the driver for each element's height, so the fixed 20-pixel driver makes the
  // numbers exact.
  void SetUp() override { kwf_set_gui_driver(&fixed_driver); }
  void TearDown() override { kwf_set_gui_driver(nullptr); }
};

TEST_P(GuiCentreTest, MovesOnlyTheOriginY) {
  const CENTRE_CASE &c = GetParam();
  KWF_GUI *menu = kwf_create_gui(17, 999);
  ASSERT_NE(menu, nullptr);
  for (int y : c.element_y) add_line(menu, 0, y, 0);
  // The new origin y is the middle of top and bottom less the middle of the elements' span,
  // truncated toward zero. Element offsets and the origin x stay as they were.
  kwf_center_gui(menu, c.top, c.bottom);
  EXPECT_EQ(menu->oy, c.expected_oy);
  EXPECT_EQ(menu->ox, 17);
  for (size_t i = 0; i < c.element_y.size(); i++) EXPECT_EQ(menu->element[i].oy, c.element_y[i]);
  kwf_destroy_gui(menu);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GuiCentreTest,
    ::testing::Values(
        // Span 0..80 around 270.
        CENTRE_CASE{"SpanFromZero", {0, 40, 60}, 0, 540, 230},
        // Span 100..140: the elements land on 250..290.
        CENTRE_CASE{"SpanBelowZeroIsShiftedUp", {120, 100}, 0, 540, 150},
        // -50.5 - 10 = -60.5 truncates toward zero.
        CENTRE_CASE{"NegativeResultTruncatesTowardZero", {0}, -101, 0, -60},
        // No elements: the search starts at 1000 and 0 and stays there.
        CENTRE_CASE{"EmptyMenuUsesTheStartingSpan", {}, 0, 540, -230}),
    CASE_NAME());

// ---- pointer and touch (fixed-size lines)

// Origin (100, 50); a caption at y 0, line A at y 40 and line B at y 60: A covers
// x 100..300, y 90..110 and B y 110..130.
struct GuiPointerTest : ::testing::Test {
  // A fresh menu for each test, built in SetUp with the caption and two lines.
  KWF_GUI *menu = nullptr;
  ACTIVATIONS activations;
  static constexpr int CAPTION = 0, LINE_A = 1, LINE_B = 2;
  // A_X with A_Y lies inside line A's box and B_Y inside line B's band; the AWAY point is outside
  // every line.
  static constexpr float A_X = 150, A_Y = 100, B_Y = 120;
  static constexpr float AWAY_X = 600, AWAY_Y = 400;

  void SetUp() override {
    reset_gui_and_input();
    kwf_set_gui_driver(&fixed_driver);
    menu = kwf_create_gui(100, 50);
    ASSERT_NE(menu, nullptr);
    add_line(menu, 0, 0, KWF_GUI_STATIC);
    add_line(menu, 0, 40, 0);
    add_line(menu, 0, 60, 0);
  }
  void TearDown() override {
    kwf_destroy_gui(menu);
    reset_gui_and_input();
  }
  // Passes activations as the data pointer that every callback receives.
  void tick() { kwf_process_gui(menu, &activations); }
  static void move_mouse(float x, float y) {
    kwf_mouse_x = x;
    kwf_mouse_y = y;
  }
  // Index 0 is the left button.
  static void hold_left_button(bool held) { kwf_mouse_button[0] = held; }
  // Releasing an active finger sets released, which the menu clears when it activates from that
  // release.
  static void touch(int slot, float x, float y, bool held) {
    KWF_TOUCH &finger = kwf_touch[slot];
    finger.x = x;
    finger.y = y;
    if (finger.active && !held) finger.released = true;
    finger.active = held;
  }
};

TEST_F(GuiPointerTest, MouseSelectsTheLineUnderItAndIdleMouseKeepsKeyboardSelection) {
  move_mouse(A_X, A_Y);
  tick();
  EXPECT_EQ(menu->selected, LINE_A);
  // While the mouse is over a line, the hover line is the mouse's own y.
  EXPECT_EQ(kwf_gui_hover_y, A_Y);
  move_mouse(A_X, B_Y);
  tick();
  EXPECT_EQ(menu->selected, LINE_B);
  move_mouse(AWAY_X, AWAY_Y);
  tick();
  EXPECT_EQ(menu->selected, -1) << "a moving mouse off every line deselects";

  // The keyboard moves from no selection to the first selectable line, A.
  kwf_select_next_gui_element(menu);
  tick();  // the mouse has not moved since the last tick
  EXPECT_EQ(menu->selected, LINE_A);
  EXPECT_EQ(kwf_gui_hover_y, 90) << "the hover line follows the keyboard selection";
  kwf_select_next_gui_element(menu);
  tick();
  EXPECT_EQ(menu->selected, LINE_B);
  EXPECT_EQ(kwf_gui_hover_y, 110);
  // A move of 0.4 on each axis leaves the pointer off every line. B still stays selected because
  // the move is below half a unit.
  move_mouse(AWAY_X + 0.4f, AWAY_Y - 0.4f);
  tick();
  EXPECT_EQ(menu->selected, LINE_B) << "a jitter under half a unit is no movement";
  EXPECT_EQ(activations.total(), 0);
}

TEST_F(GuiPointerTest, NullMenuStillRecordsTheMousePosition) {
  menu->selected = LINE_B;
  move_mouse(A_X, A_Y);
  // A null menu still stores the pointer position, so the next tick sees no change and does not
  // select from the mouse.
  kwf_process_gui(nullptr, &activations);
  EXPECT_EQ(kwf_gui_mouse_x, A_X);
  EXPECT_EQ(kwf_gui_mouse_y, A_Y);
  tick();
  EXPECT_EQ(menu->selected, LINE_B) << "the move was seen by the earlier call";
}

struct HIT_CASE {
  const char *name;
  int flags;  // of the single line at element (0, 40): x 100..300 (centred: 0..200), y 90..110
  int hover_top, hover_bottom, hover_left, hover_right;
  float x, y;
  bool hit;
};
void PrintTo(const HIT_CASE &c, std::ostream *out) { *out << c.name; }

class GuiHitTest : public ::testing::TestWithParam<HIT_CASE> {
 protected:
  void SetUp() override {
    reset_gui_and_input();
    kwf_set_gui_driver(&fixed_driver);
  }
  void TearDown() override { reset_gui_and_input(); }
};

TEST_P(GuiHitTest, SelectsOnlyInsideTheShrunkenBox) {
  const HIT_CASE &c = GetParam();
  KWF_GUI *menu = kwf_create_gui(100, 50);
  ASSERT_NE(menu, nullptr);
  // One line at (0, 40) under origin (100, 50), so its box spans x 100 to 300 and y 90 to 110,
  // with the right and bottom edges excluded.
  add_line(menu, 0, 40, c.flags);
  // The margins shrink the box from each side; with hover_left 10 it begins at x 110.
  menu->hover_top = c.hover_top;
  menu->hover_bottom = c.hover_bottom;
  menu->hover_left = c.hover_left;
  menu->hover_right = c.hover_right;
  kwf_mouse_x = c.x;
  kwf_mouse_y = c.y;
  // A null data pointer is fine here, since no button or touch is down.
  kwf_process_gui(menu, nullptr);
  EXPECT_EQ(menu->selected, c.hit ? 0 : -1);
  // kwf_gui_check_hover_y tests only the band: y from 90 plus hover_top up to 110 less
  // hover_bottom, with the end excluded.
  EXPECT_EQ(kwf_gui_check_hover_y(menu, 0, c.y),
            c.y >= 90 + c.hover_top && c.y < 110 - c.hover_bottom);
  kwf_destroy_gui(menu);
}

const int C = KWF_GUI_CENTRED;
// A centred line spans 100 each side of x 100, so 0 to 200. Side margins no longer apply, but a
// top margin of 5 still makes 92 miss. Static lines are never hit.
INSTANTIATE_TEST_SUITE_P(
    Cases, GuiHitTest,
    ::testing::Values(
        HIT_CASE{"TopLeftCornerInside", 0, 0, 0, 0, 0, 100, 90, true},
        HIT_CASE{"RightEdgeOutside", 0, 0, 0, 0, 0, 300, 100, false},
        HIT_CASE{"JustLeftOfRightEdge", 0, 0, 0, 0, 0, 299.5f, 100, true},
        HIT_CASE{"LeftOfLine", 0, 0, 0, 0, 0, 99.5f, 100, false},
        HIT_CASE{"AboveBand", 0, 0, 0, 0, 0, 150, 89.5f, false},
        HIT_CASE{"BottomEdgeOutside", 0, 0, 0, 0, 0, 150, 110, false},
        HIT_CASE{"LeftMarginShrinksSpan", 0, 0, 0, 10, 0, 105, 100, false},
        HIT_CASE{"InsideLeftMargin", 0, 0, 0, 10, 0, 110, 100, true},
        HIT_CASE{"RightMarginShrinksSpan", 0, 0, 0, 0, 10, 295, 100, false},
        HIT_CASE{"TopMarginShrinksBand", 0, 5, 0, 0, 0, 150, 92, false},
        HIT_CASE{"BottomMarginShrinksBand", 0, 0, 5, 0, 0, 150, 106, false},
        HIT_CASE{"CentredLeftHalf", C, 0, 0, 0, 0, 0, 100, true},
        HIT_CASE{"CentredRightHalf", C, 0, 0, 0, 0, 199.5f, 100, true},
        HIT_CASE{"CentredRightEdgeOutside", C, 0, 0, 0, 0, 200, 100, false},
        HIT_CASE{"CentredIgnoresSideMargins", C, 0, 0, 50, 50, 10, 100, true},
        HIT_CASE{"CentredKeepsBandMargins", C, 5, 0, 0, 0, 100, 92, false},
        HIT_CASE{"StaticNeverHit", KWF_GUI_STATIC, 0, 0, 0, 0, 150, 100, false}),
    CASE_NAME());

TEST_F(GuiPointerTest, HeldLeftButtonActivatesOnceAndAgainAfterRelease) {
  move_mouse(A_X, A_Y);
  hold_left_button(true);
  // Three ticks with the button held give a single activation. Releasing gives none, and the next
  // press gives one more.
  for (int i = 0; i < 3; i++) tick();
  EXPECT_EQ(activations.count[LINE_A], 1);
  EXPECT_EQ(activations.menu_seen, menu);
  hold_left_button(false);
  tick();
  EXPECT_EQ(activations.count[LINE_A], 1);
  hold_left_button(true);
  tick();
  tick();
  EXPECT_EQ(activations.count[LINE_A], 2);
  EXPECT_EQ(activations.total(), 2);
}

TEST_F(GuiPointerTest, PressOnEmptySpaceThenDragOntoALineActivatesItOnArrival) {
  move_mouse(AWAY_X, AWAY_Y);
  hold_left_button(true);
  tick();
  EXPECT_EQ(activations.total(), 0);
  // The button is still held from the press on empty space, so reaching B activates it once and
  // the second tick adds nothing.
  move_mouse(A_X, B_Y);
  tick();
  tick();
  EXPECT_EQ(activations.count[LINE_B], 1);
  EXPECT_EQ(activations.total(), 1);
}

TEST_F(GuiPointerTest, TapActivatesTheLineUnderTheReleaseOnceAndConsumesTheRelease) {
  const int slot = 3;
  move_mouse(A_X, A_Y);  // a moving mouse does not outvote the touch
  // The finger goes down on A; it selects A but activates nothing until it is released.
  touch(slot, A_X, A_Y, true);
  tick();
  EXPECT_EQ(menu->selected, LINE_A);
  EXPECT_EQ(activations.total(), 0) << "a touch activates on release";
  // The release happens over B, so B is the line activated, even though the finger went down over
  // A.
  touch(slot, A_X, B_Y, false);
  move_mouse(A_X + 5, A_Y);
  tick();
  EXPECT_EQ(activations.count[LINE_B], 1);
  // Activating from the release clears its released flag, so later ticks cannot act on it again.
  EXPECT_FALSE(kwf_touch[slot].released);
  tick();
  tick();
  EXPECT_EQ(activations.total(), 1);
}

TEST_F(GuiPointerTest, ReleaseOverEmptySpaceActivatesNothingAndIsNotConsumed) {
  touch(1, AWAY_X, AWAY_Y, true);
  tick();
  touch(1, AWAY_X, AWAY_Y, false);
  tick();
  EXPECT_EQ(menu->selected, -1);
  EXPECT_EQ(activations.total(), 0);
  // A release that activated nothing keeps its flag for other code to see.
  EXPECT_TRUE(kwf_touch[1].released);
}

struct REPEAT_CASE {
  const char *name;
  int flags;
  int activations_after_three_ticks;
};
void PrintTo(const REPEAT_CASE &c, std::ostream *out) { *out << c.name; }

class GuiTouchHoldTest : public GuiPointerTest,
                         public ::testing::WithParamInterface<REPEAT_CASE> {};

TEST_P(GuiTouchHoldTest, HeldTouchActivatesOnlyRepeatingLines) {
  // Line A's flags are replaced per case. Three ticks with the finger held give one activation per
  // tick with KWF_GUI_TOUCH_REPEAT and none without it.
  menu->element[LINE_A].flags = GetParam().flags;
  touch(2, A_X, A_Y, true);
  for (int i = 0; i < 3; i++) tick();
  EXPECT_EQ(menu->selected, LINE_A);
  EXPECT_EQ(activations.count[LINE_A], GetParam().activations_after_three_ticks);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GuiTouchHoldTest,
    ::testing::Values(REPEAT_CASE{"RepeatingLineEveryTick", KWF_GUI_TOUCH_REPEAT, 3},
                      REPEAT_CASE{"PlainLineWaitsForRelease", 0, 0}),
    CASE_NAME());

TEST_F(GuiPointerTest, ActivateSelectedIgnoresNoSelectionAndMissingCallbacks) {
  // Element 3 has no callback, and 4 and 200 are beyond the four-element table.
  add_line(menu, 0, 80, 0, nullptr);
  for (int selected : {-1, 4, 200, 3}) {
    menu->selected = selected;
    kwf_activate_selected_gui_element(menu, &activations);
  }
  EXPECT_EQ(activations.total(), 0);
  // A null menu is accepted and nothing is activated.
  kwf_activate_selected_gui_element(nullptr, &activations);
  menu->selected = LINE_B;
  kwf_activate_selected_gui_element(menu, &activations);
  EXPECT_EQ(activations.count[LINE_B], 1);
  EXPECT_EQ(activations.menu_seen, menu);
}

// A screen rebuilds its menu from inside the menu's own callback.
int destroy_own_menu(void *data, int, KWF_GUI *menu) {
  // The data is the address of the test's own menu pointer; clearing it tells the caller that the
  // menu is gone.
  auto **holder = static_cast<KWF_GUI **>(data);
  EXPECT_EQ(*holder, menu);
  kwf_destroy_gui(menu);
  *holder = nullptr;
  return 0;
}

TEST_F(GuiPointerTest, CallbackMayDestroyItsOwnMenu) {
  for (bool by_touch : {false, true}) {
    SCOPED_TRACE(by_touch ? "repeating touch" : "mouse press");
    // Each round starts from cleared input, so the mouse round's held button does not carry into
    // the touch round.
    reset_gui_and_input();
    kwf_set_gui_driver(&fixed_driver);
    KWF_GUI *own = kwf_create_gui(100, 50);
    ASSERT_NE(own, nullptr);
    // Own-copy with touch repeat: a held touch activates at once, like a mouse press, so either
    // path reaches the callback in this single tick.
    add_line(own, 0, 40, KWF_GUI_OWN_COPY | KWF_GUI_TOUCH_REPEAT, destroy_own_menu);
    if (by_touch) {
      touch(5, A_X, A_Y, true);
    } else {
      move_mouse(A_X, A_Y);
      hold_left_button(true);
    }
    // The menu is destroyed inside this call, during its own callback.
    kwf_process_gui(own, &own);
    EXPECT_EQ(own, nullptr);
    // own is null by now, so this also requires that destroying a null menu does nothing.
    kwf_destroy_gui(own);
  }
}

// ---- drawing with the default driver

struct GuiRenderTest : ::testing::Test {
  ALLEGRO_FONT *font = nullptr;
  static constexpr int MENU_X = 40, MENU_Y = 30, LINE_X = 20, LINE_Y = 10;
  // The text line's place on the canvas is the menu origin plus the element offset: (60, 40).
  static constexpr int X0 = MENU_X + LINE_X, Y0 = MENU_Y + LINE_Y;
  static constexpr int CANVAS_W = 320, CANVAS_H = 120;

  void SetUp() override {
    reset_gui_and_input();
    ASSERT_TRUE(start_allegro_for_drawing());
    ASSERT_TRUE(al_init_font_addon());
    ASSERT_TRUE(al_init_ttf_addon());
    // Size 32, so glyphs have solid white interiors to compare.
    font = al_load_ttf_font(FONT_PATH.c_str(), 32, 0);
    ASSERT_NE(font, nullptr) << FONT_PATH;
  }
  void TearDown() override {
    al_destroy_font(font);
    reset_gui_and_input();
  }

  // The element's resource is &font, the fixture's variable, which a test may swap.
  KWF_GUI *text_menu(const char *text, int flags) {
    KWF_GUI *menu = kwf_create_gui(MENU_X, MENU_Y);
    EXPECT_NE(menu, nullptr);
    if (menu)
      kwf_add_gui_text_element(menu, nullptr, text, &font, LINE_X, LINE_Y,
                               al_map_rgb(255, 255, 255), flags);
    return menu;
  }
  // What a menu drawing should equal: plain text drawn at the given places.
  std::vector<unsigned> drawn_text(const std::vector<std::pair<float, float>> &places,
                                   const char *text, int align) {
    // The reference image is the same text drawn with plain Allegro calls on a fresh canvas, to be
    // compared pixel for pixel.
    KWF_CANVAS canvas(CANVAS_W, CANVAS_H);
    for (auto [x, y] : places) al_draw_text(font, al_map_rgb(255, 255, 255), x, y, align, text);
    return pixels(canvas.bitmap);
  }
  std::vector<unsigned> drawn_menu(KWF_GUI *menu) {
    KWF_CANVAS canvas(CANVAS_W, CANVAS_H);
    // kwf_render_gui draws into the canvas made just above, which is where al_draw_text also lands
    // in drawn_text.
    kwf_render_gui(menu);
    return pixels(canvas.bitmap);
  }
  // Row-major order: the index is y × 320 + x, which differences turns back into coordinates.
  static std::vector<unsigned> pixels(ALLEGRO_BITMAP *bitmap) {
    std::vector<unsigned> all;
    for (int y = 0; y < CANVAS_H; y++)
      for (int x = 0; x < CANVAS_W; x++) all.push_back(pixel_rgba(bitmap, x, y));
    return all;
  }
  static int count(const std::vector<unsigned> &image, unsigned value) {
    int n = 0;
    for (unsigned pixel : image) n += pixel == value;
    return n;
  }
  // Pixels that differ, listed for the failure message (the first few).
  static std::string differences(const std::vector<unsigned> &got,
                                 const std::vector<unsigned> &want) {
    std::string out;
    int shown = 0;
    // Stops after five mismatches to keep the failure message short.
    for (size_t i = 0; i < got.size() && shown < 5; i++) {
      if (got[i] == want[i]) continue;
      char line[80];
      snprintf(line, sizeof line, "(%zu,%zu) %08x want %08x; ", i % CANVAS_W, i / CANVAS_W, got[i],
               want[i]);
      out += line;
      shown++;
    }
    return out;
  }
};

struct LIFT_CASE {
  const char *name;
  int flags;
  int shadow_x, shadow_y;
  bool selected;
  float lift_x, lift_y;
};
void PrintTo(const LIFT_CASE &c, std::ostream *out) { *out << c.name; }

class GuiTextLiftTest : public GuiRenderTest, public ::testing::WithParamInterface<LIFT_CASE> {};

TEST_P(GuiTextLiftTest, TextIsDrawnAtItsLiftedPlace) {
  const LIFT_CASE &c = GetParam();
  KWF_GUI *menu = text_menu("Menu", c.flags);
  ASSERT_NE(menu, nullptr);
  kwf_set_gui_shadow(menu, static_cast<float>(c.shadow_x), static_cast<float>(c.shadow_y));
  // 0 selects the only element.
  menu->selected = c.selected ? 0 : -1;
  int align = (c.flags & KWF_GUI_CENTRED) ? ALLEGRO_ALIGN_CENTRE : ALLEGRO_ALIGN_LEFT;
  // The expected text sits at (60, 40) moved by the lift: once by the offsets when unselected,
  // twice when selected. For example, offsets (3, 1) on a selected line give (-6, -2).
  std::vector<unsigned> want = drawn_text({{X0 + c.lift_x, Y0 + c.lift_y}}, "Menu", align);
  // Guards against a font that draws nothing, which would let an empty menu drawing match.
  ASSERT_GT(count(want, WHITE), 100) << "the font draws solid glyphs";
  std::vector<unsigned> got = drawn_menu(menu);
  EXPECT_TRUE(got == want) << differences(got, want);
  kwf_destroy_gui(menu);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GuiTextLiftTest,
    ::testing::Values(LIFT_CASE{"UnselectedLiftedOnce", 0, 2, 2, false, -2, -2},
                      LIFT_CASE{"SelectedLiftedTwice", 0, 2, 2, true, -4, -4},
                      LIFT_CASE{"OwnOffsetsSelected", 0, 3, 1, true, -6, -2},
                      LIFT_CASE{"ZeroOffsetsNotLifted", 0, 0, 0, true, 0, 0},
                      LIFT_CASE{"CentredOnItsX", KWF_GUI_CENTRED, 2, 2, true, -4, -4}),
    CASE_NAME());

TEST_F(GuiRenderTest, OnlyTheSelectedLineIsLiftedTwice) {
  KWF_GUI *menu = kwf_create_gui(MENU_X, MENU_Y);
  ASSERT_NE(menu, nullptr);
  ALLEGRO_COLOR white = al_map_rgb(255, 255, 255);
  // Three lines: two at x 20 with y 0 and 40, and one at x 160; only index 1 is selected.
  kwf_add_gui_text_element(menu, nullptr, "Menu", &font, LINE_X, 0, white, 0);
  kwf_add_gui_text_element(menu, nullptr, "Menu", &font, LINE_X, 40, white, 0);
  kwf_add_gui_text_element(menu, nullptr, "Menu", &font, 160, 0, white, 0);
  menu->selected = 1;
  // Unselected lines move up and left by 2, the selected one by 4.
  std::vector<unsigned> want = drawn_text(
      {{X0 - 2, MENU_Y - 2}, {X0 - 4, MENU_Y + 40 - 4}, {MENU_X + 160 - 2, MENU_Y - 2}}, "Menu",
      ALLEGRO_ALIGN_LEFT);
  std::vector<unsigned> got = drawn_menu(menu);
  EXPECT_TRUE(got == want) << differences(got, want);
  kwf_destroy_gui(menu);
}

TEST_F(GuiRenderTest, ShadowStaysUnliftedInHalfTransparentBlack) {
  KWF_GUI *menu = text_menu("Menu", KWF_GUI_SHADOW);
  ASSERT_NE(menu, nullptr);
  // Where the lifted text is white the result must be white. Where only the unlifted copy is
  // white, it must be the half-black shadow.
  std::vector<unsigned> lifted = drawn_text({{X0 - 2, Y0 - 2}}, "Menu", ALLEGRO_ALIGN_LEFT);
  std::vector<unsigned> shadow = drawn_text({{X0, Y0}}, "Menu", ALLEGRO_ALIGN_LEFT);
  std::vector<unsigned> got = drawn_menu(menu);
  int text_pixels = 0, shadow_pixels = 0;
  for (size_t i = 0; i < got.size(); i++) {
    SCOPED_TRACE(testing::Message() << "pixel " << i % CANVAS_W << "," << i / CANVAS_W);
    if (lifted[i] == WHITE) {
      EXPECT_EQ(got[i], WHITE) << "the text covers its shadow";
      text_pixels++;
    } else if (shadow[i] == WHITE && lifted[i] == CLEAR) {
      EXPECT_TRUE(is_half_black(got[i])) << std::hex << got[i];
      shadow_pixels++;
    } else if (shadow[i] == CLEAR && lifted[i] == CLEAR) {
      EXPECT_EQ(got[i], CLEAR);
    }
    // Stops at the first bad pixel instead of reporting thousands.
    if (HasFailure()) break;
  }
  EXPECT_GT(text_pixels, 100);
  EXPECT_GT(shadow_pixels, 20);
  kwf_destroy_gui(menu);
}

TEST_F(GuiRenderTest, NullOrEmptyMenuAndIndexOutsideTheTableDrawNothing) {
  KWF_GUI *empty = kwf_create_gui(0, 0);
  ASSERT_NE(empty, nullptr);
  KWF_GUI *menu = text_menu("Menu", KWF_GUI_SHADOW);
  ASSERT_NE(menu, nullptr);
  KWF_CANVAS canvas(CANVAS_W, CANVAS_H);
  // Every one of these calls must leave all pixels clear: a null menu, an empty menu, a null menu
  // with an index, and indexes 1 and -1 outside a one-element table.
  kwf_render_gui(nullptr);
  kwf_render_gui(empty);
  kwf_render_gui_element(nullptr, 0, true);
  kwf_render_gui_element(menu, 1, true);
  kwf_render_gui_element(menu, -1, false);
  EXPECT_EQ(count(pixels(canvas.bitmap), CLEAR), CANVAS_W * CANVAS_H);
  kwf_destroy_gui(menu);
  kwf_destroy_gui(empty);
}

struct HOVER_CASE {
  const char *name;
  int flags;
  float hover_y;  // the line's band is Y0 .. Y0 + line height
  bool drawn;
};
void PrintTo(const HOVER_CASE &c, std::ostream *out) { *out << c.name; }

class GuiHoverOnlyTest : public GuiRenderTest, public ::testing::WithParamInterface<HOVER_CASE> {};

TEST_P(GuiHoverOnlyTest, DrawnOnlyWhileTheHoverLineIsInItsBand) {
  const HOVER_CASE &c = GetParam();
  KWF_GUI *menu = text_menu("Menu", c.flags);
  ASSERT_NE(menu, nullptr);
  // kwf_gui_hover_y stands for the pointer's line; the line's band runs from 40 to 40 plus the
  // font's line height.
  kwf_gui_hover_y = c.hover_y;
  std::vector<unsigned> got = drawn_menu(menu);
  // Something was drawn when at least one pixel is not clear.
  EXPECT_EQ(count(got, CLEAR) != CANVAS_W * CANVAS_H, c.drawn);
  // The driver called directly hides it the same way.
  KWF_CANVAS direct(CANVAS_W, CANVAS_H);
  // Called directly, the driver still hides a hover-only line outside its band, so the rule does
  // not live only in kwf_render_gui.
  kwf_gui_allegro_driver.render_element(menu, 0, false);
  EXPECT_EQ(count(pixels(direct.bitmap), CLEAR) != CANVAS_W * CANVAS_H, c.drawn);
  kwf_destroy_gui(menu);
}

const int H = KWF_GUI_HOVER_ONLY;
// The top edge counts as inside, and one pixel above does not. A static hover-only line is never
// drawn, and a line without the flag ignores the hover line.
INSTANTIATE_TEST_SUITE_P(
    Cases, GuiHoverOnlyTest,
    ::testing::Values(HOVER_CASE{"HoverInBand", H, GuiRenderTest::Y0 + 5, true},
                      HOVER_CASE{"HoverOnTopEdge", H, GuiRenderTest::Y0, true},
                      HOVER_CASE{"HoverAbove", H, GuiRenderTest::Y0 - 1, false},
                      HOVER_CASE{"HoverFarBelow", H, GuiRenderTest::Y0 + 500, false},
                      HOVER_CASE{"StaticHoverOnlyNeverDrawn", H | KWF_GUI_STATIC,
                                 GuiRenderTest::Y0 + 5, false},
                      HOVER_CASE{"PlainLineIgnoresHover", 0, GuiRenderTest::Y0 + 500, true}),
    CASE_NAME());

TEST_F(GuiRenderTest, DefaultDriverMeasuresThroughTheCallersVariables) {
  // A 10 by 6 white bitmap for the image element.
  ALLEGRO_BITMAP *bitmap = create_filled_bitmap(10, 6, al_map_rgb(255, 255, 255));
  ASSERT_NE(bitmap, nullptr);
  ALLEGRO_FONT *missing_font = nullptr;
  ALLEGRO_BITMAP *missing_bitmap = nullptr;
  KWF_GUI *menu = text_menu("Menu", 0);
  ASSERT_NE(menu, nullptr);
  // Elements 1 to 4 are an image, a text with a null font variable, an image with a null bitmap
  // variable, and a text retyped below.
  kwf_add_gui_image_element(menu, nullptr, &bitmap, 0, 0, 0);
  kwf_add_gui_text_element(menu, nullptr, "Menu", &missing_font, 0, 0, al_map_rgb(0, 0, 0), 0);
  kwf_add_gui_image_element(menu, nullptr, &missing_bitmap, 0, 0, 0);
  kwf_add_gui_text_element(menu, nullptr, "Menu", &font, 0, 0, al_map_rgb(0, 0, 0), 0);
  // Element 4 gets type 7, which the driver measures as 0 by 0, like the missing resources.
  menu->element[4].type = 7;

  const KWF_GUI_DRIVER &d = kwf_gui_allegro_driver;
  EXPECT_EQ(d.get_element_width(&menu->element[0]), al_get_text_width(font, "Menu"));
  EXPECT_EQ(d.get_element_height(&menu->element[0]), al_get_font_line_height(font));
  EXPECT_EQ(d.get_element_width(&menu->element[1]), 10);
  EXPECT_EQ(d.get_element_height(&menu->element[1]), 6);
  for (int i = 2; i <= 4; i++) {
    EXPECT_EQ(d.get_element_width(&menu->element[i]), 0) << i;
    EXPECT_EQ(d.get_element_height(&menu->element[i]), 0) << i;
  }

  // A font swapped into the caller's variable is seen at once.
  ALLEGRO_FONT *small = al_load_ttf_font(FONT_PATH.c_str(), 12, 0);
  ASSERT_NE(small, nullptr);
  // After the swap, font holds the 12-point font and small the 32-point one, so the height must
  // fall below the 32-point line height.
  std::swap(font, small);
  EXPECT_EQ(d.get_element_width(&menu->element[0]), al_get_text_width(font, "Menu"));
  EXPECT_EQ(d.get_element_height(&menu->element[0]), al_get_font_line_height(font));
  EXPECT_LT(d.get_element_height(&menu->element[0]), al_get_font_line_height(small));
  // This destroys the 32-point font; the 12-point one is freed in TearDown.
  al_destroy_font(small);

  KWF_CANVAS canvas(CANVAS_W, CANVAS_H);
  kwf_render_gui(menu);  // only the first two have something to draw
  // Element 0 becomes static and hover-only, so it is not drawn, and element 1 loses its bitmap
  // variable, so the second canvas must stay clear.
  menu->element[0].flags = KWF_GUI_STATIC | KWF_GUI_HOVER_ONLY;
  menu->element[1].resource = nullptr;
  KWF_CANVAS second(CANVAS_W, CANVAS_H);
  kwf_render_gui(menu);
  EXPECT_EQ(count(pixels(second.bitmap), CLEAR), CANVAS_W * CANVAS_H);
  EXPECT_LT(count(pixels(canvas.bitmap), CLEAR), CANVAS_W * CANVAS_H);
  kwf_destroy_gui(menu);
  al_destroy_bitmap(bitmap);
}

TEST_F(GuiRenderTest, CentringBetween0And540PutsTheMiddleOfTheSpanAt270) {
  KWF_GUI *menu = kwf_create_gui(0, 0);
  ASSERT_NE(menu, nullptr);
  int h = al_get_font_line_height(font);
  ASSERT_GT(h, 0);
  ALLEGRO_COLOR white = al_map_rgb(255, 255, 255);
  kwf_add_gui_text_element(menu, nullptr, "Paused", &font, 8, 0, white, KWF_GUI_STATIC);
  // Lines at 0, 2h and 3h, each h tall, span 0 to 4h with middle 2h; centring between 0 and 540
  // moves that middle to 270.
  kwf_add_gui_text_element(menu, nullptr, "Resume", &font, 8, 2 * h, white, 0);
  kwf_add_gui_text_element(menu, nullptr, "Quit", &font, 8, 3 * h, white, 0);
  kwf_center_gui(menu, 0, 540);
  EXPECT_EQ(menu->oy + 2 * h, 270) << "line height " << h;
  kwf_destroy_gui(menu);
}

// ---- image elements

struct IMAGE_CASE {
  const char *name;
  int flags;
  bool selected;
  int left, top;  // where the lifted image lands; the shadow is at (left, top) + lift
  int lift;
};
void PrintTo(const IMAGE_CASE &c, std::ostream *out) { *out << c.name; }

class GuiImageTest : public GuiRenderTest, public ::testing::WithParamInterface<IMAGE_CASE> {};

TEST_P(GuiImageTest, ImageAndItsTintedShadowLandInTheirRectangles) {
  const IMAGE_CASE &c = GetParam();
  ALLEGRO_BITMAP *bitmap = create_filled_bitmap(10, 6, al_map_rgb(255, 255, 255));
  ASSERT_NE(bitmap, nullptr);
  KWF_GUI *menu = kwf_create_gui(MENU_X, MENU_Y);
  ASSERT_NE(menu, nullptr);
  // The bitmap is 10 by 6 at element (20, 10) under origin (40, 30), so its unlifted corner is
  // (60, 40).
  ASSERT_EQ(kwf_add_gui_image_element(menu, nullptr, &bitmap, LINE_X, LINE_Y, c.flags), 1);
  menu->selected = c.selected ? 0 : -1;
  KWF_CANVAS canvas(CANVAS_W, CANVAS_H);
  kwf_render_gui(menu);
  bool shadowed = c.flags & KWF_GUI_SHADOW;
  for (int y = 0; y < CANVAS_H; y++) {
    for (int x = 0; x < CANVAS_W; x++) {
      bool in_image = x >= c.left && x < c.left + 10 && y >= c.top && y < c.top + 6;
      // The shadow is drawn at the unlifted place, which is the lifted rectangle moved back by the
      // lift.
      int sx = x - c.lift, sy = y - c.lift;
      bool in_shadow =
          shadowed && sx >= c.left && sx < c.left + 10 && sy >= c.top && sy < c.top + 6;
      unsigned got = pixel_rgba(canvas.bitmap, x, y);
      // The ASSERT stops at the first wrong pixel.
      if (in_image)
        ASSERT_EQ(got, WHITE) << x << "," << y;
      else if (in_shadow)
        ASSERT_TRUE(is_half_black(got)) << x << "," << y << ": " << std::hex << got;
      else
        ASSERT_EQ(got, CLEAR) << x << "," << y;
    }
  }
  kwf_destroy_gui(menu);
  al_destroy_bitmap(bitmap);
}

// Unselected images rise by 2 to (58, 38) and selected ones by 4 to (56, 36). A centred image also
// moves left by half its width, 60 - 5 - 2 = 53, but not up by half its height. Without a shadow
// the image is still lifted.
INSTANTIATE_TEST_SUITE_P(
    Cases, GuiImageTest,
    ::testing::Values(
        IMAGE_CASE{"ShadowedUnselected", KWF_GUI_SHADOW, false, 58, 38, 2},
        IMAGE_CASE{"ShadowedSelected", KWF_GUI_SHADOW, true, 56, 36, 4},
        IMAGE_CASE{"CentredHalfWidthLeftNotUp", KWF_GUI_SHADOW | KWF_GUI_CENTRED, false, 53, 38, 2},
        IMAGE_CASE{"WithoutShadowStillLifted", 0, false, 58, 38, 2}),
    CASE_NAME());

// An image held by the resource manager, so that own-copy elements can clone it.
struct GuiOwnImageTest : GuiRenderTest {
  TEMP_FOLDER folder;
  ALLEGRO_BITMAP *original = nullptr;
  int entries_before = 0;

  void SetUp() override {
    GuiRenderTest::SetUp();
    if (HasFatalFailure()) return;
    std::string path = folder.path + "/line.png";
    ALLEGRO_BITMAP *image = create_filled_bitmap(10, 6, al_map_rgb(255, 255, 255));
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(al_save_bitmap(path.c_str(), image));
    al_destroy_bitmap(image);
    // Recorded before the load, so TearDown can check that every entry these tests make is gone
    // again.
    entries_before = kwf_resources;
    // Loading through the manager is what lets own-copy elements clone this bitmap.
    ASSERT_NE(kwf_load_resource(reinterpret_cast<void **>(&original), KWF_RESOURCE_TYPE_BITMAP,
                                path.c_str(), 0, 0, 0),
              nullptr);
  }
  void TearDown() override {
    kwf_destroy_resource(original);
    EXPECT_EQ(kwf_resources, entries_before) << "an entry was left behind";
    GuiRenderTest::TearDown();
  }
};

TEST_F(GuiOwnImageTest, OwnCopyShowsAManagedCloneReleasedWithTheMenu) {
  KWF_GUI *menu = kwf_create_gui(MENU_X, MENU_Y);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(
      kwf_add_gui_image_element(menu, nullptr, &original, LINE_X, LINE_Y, KWF_GUI_OWN_COPY), 1);
  // An own-copy image points at a new variable of its own, holding a different bitmap, not at
  // &original.
  void **clone_slot = menu->element[0].resource;
  ASSERT_NE(clone_slot, nullptr);
  EXPECT_NE(clone_slot, reinterpret_cast<void **>(&original));
  ASSERT_NE(*clone_slot, nullptr);
  EXPECT_NE(*clone_slot, original);
  // There are two new entries: the original and the clone.
  EXPECT_EQ(kwf_resources, entries_before + 2);
  {
    KWF_CANVAS canvas(CANVAS_W, CANVAS_H);
    kwf_render_gui(menu);
    // The clone is drawn lifted by 2, so its corner is at (58, 38) and (67, 43) is still inside
    // it.
    EXPECT_EQ(pixel_rgba(canvas.bitmap, X0 - 2, Y0 - 2), WHITE);
    EXPECT_EQ(pixel_rgba(canvas.bitmap, X0 + 7, Y0 + 3), WHITE);
  }
  kwf_destroy_gui(menu);
  // Destroying the menu removes the clone's entry; the entry left at the old count's index belongs
  // to the original.
  EXPECT_EQ(kwf_resources, entries_before + 1);
  EXPECT_EQ(kwf_resource[entries_before]->slot, reinterpret_cast<void **>(&original));
}

TEST_F(GuiOwnImageTest, MenuDestroyedWhileGraphicsAreUnloadedLeavesNoEntryBehind) {
  KWF_GUI *menu = kwf_create_gui(0, 0);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(kwf_add_gui_image_element(menu, nullptr, &original, 0, 0, KWF_GUI_OWN_COPY), 1);
  // Unloads every managed object, the clone included, before the menu goes.
  kwf_unload_resources();
  kwf_destroy_gui(menu);
  // The clone's entry is removed even while the clone is unloaded.
  EXPECT_EQ(kwf_resources, entries_before + 1);
  kwf_reload_resources();  // must not write into the freed clone variable
  ASSERT_NE(original, nullptr);
  // Reloading rebuilds the original into its own variable, with its 10-pixel width.
  EXPECT_EQ(al_get_bitmap_width(original), 10);
}

TEST_F(GuiOwnImageTest, OwnCopyOfAnUnmanagedOrMissingBitmapIsRefused) {
  ALLEGRO_BITMAP *unmanaged = create_filled_bitmap(4, 4, al_map_rgb(255, 255, 255));
  ASSERT_NE(unmanaged, nullptr);
  ALLEGRO_BITMAP *missing = nullptr;
  KWF_GUI *menu = kwf_create_gui(0, 0);
  ASSERT_NE(menu, nullptr);
  // Own-copy needs a bitmap that the manager holds: an unmanaged bitmap, a null variable and a
  // null slot are all refused and add nothing.
  EXPECT_EQ(kwf_add_gui_image_element(menu, nullptr, &unmanaged, 0, 0, KWF_GUI_OWN_COPY), 0);
  EXPECT_EQ(kwf_add_gui_image_element(menu, nullptr, &missing, 0, 0, KWF_GUI_OWN_COPY), 0);
  EXPECT_EQ(kwf_add_gui_image_element(menu, nullptr, nullptr, 0, 0, KWF_GUI_OWN_COPY), 0);
  EXPECT_EQ(menu->element_count, 0);
  EXPECT_EQ(kwf_resources, entries_before + 1);
  EXPECT_EQ(kwf_add_gui_image_element(menu, nullptr, &missing, 0, 0, 0), 1)
      << "a borrowed variable may be filled later";
  kwf_destroy_gui(menu);
  al_destroy_bitmap(unmanaged);
}

}  // namespace
