// Text scene: a framework font word-wrapping a paragraph, aligning a line, and writing
// in depth, where text shrinks toward the vanishing point like any sprite.
#include "kwf/font.h"
#include "tools/kwf_sample/sample.h"

namespace {

constexpr float LEFT = 40, TOP = 40, COLUMN_WIDTH = 400;
constexpr float DEPTH = 480;  // half the focal length away: two thirds of the size
constexpr float DEPTH_LINE_Y = 380;  // seen at about (186, 343)
constexpr const char *PARAGRAPH =
    "This paragraph is drawn with a framework font: a glyph sheet made from a TrueType "
    "font with a black outline, word-wrapped into this column and drawn glyph by glyph.";

bool start(SAMPLE *) { return true; }

void logic(SAMPLE *) {}

void render(const SAMPLE *sample) {
  ALLEGRO_COLOR white = al_map_rgb(255, 255, 255);
  draw_heading(sample, LEFT, TOP, "Framework font");
  kwf_draw_text(sample->font, white, LEFT, TOP + 40, 0, COLUMN_WIDTH, 20, 0, PARAGRAPH);
  kwf_draw_text(sample->font, al_map_rgb(140, 200, 255), LEFT, DEPTH_LINE_Y, DEPTH, 0, 0, 0,
                "...and it stands in the distance too.");
  kwf_draw_textf(sample->font, white, SAMPLE_WIDTH - 20, SAMPLE_HEIGHT - 40, 0, 0, 0,
                 KWF_FONT_ALIGN_RIGHT, "tick %d", sample->tick);
}

void finish(SAMPLE *) {}

}  // namespace

const SAMPLE_SCENE text_scene = {"text", start, logic, render, finish};
