// Asset generator: the one palette every picture draws from, and the fret colours
// (the sustain colours of the board, brightened for gems and buttons).
#pragma once
#include "tools/art/canvas.h"

constexpr int FRET_COUNT = 5;

// Sustain tail colours of the board, green to orange.
constexpr int FRET_RGB[FRET_COUNT][3] = {
    {0, 150, 0}, {139, 0, 0}, {192, 192, 0}, {0, 0, 204}, {215, 78, 0}};
// File-name colour words, same order.
constexpr const char *FRET_NAME[FRET_COUNT] = {"green", "red", "yellow", "blue", "orange"};

inline RGBA fret_color(int f) { return rgb(FRET_RGB[f][0], FRET_RGB[f][1], FRET_RGB[f][2]); }
// The fret colour lifted toward a lit gem: saturated but bright enough to read on dark wood.
inline RGBA fret_bright(int f) {
  RGBA c = fret_color(f);
  float peak = std::max({c.r, c.g, c.b});
  return mix(shade(c, 1.0f / peak), rgb(255, 255, 255), 0.12f);
}

// Stage and board tones.
inline RGBA ink() { return rgb(12, 8, 22); }            // deepest shadow
inline RGBA night() { return rgb(28, 18, 48); }         // wall and board edges
inline RGBA plum() { return rgb(70, 34, 92); }          // lit wall
inline RGBA wood_dark() { return rgb(34, 22, 26); }     // fret board far end
inline RGBA wood_light() { return rgb(74, 48, 44); }    // fret board near end
inline RGBA chrome() { return rgb(214, 220, 236); }     // rails, rims, frets
inline RGBA gold() { return rgb(255, 196, 72); }        // logo and warm light
inline RGBA ember() { return rgb(232, 92, 40); }        // logo shadow side
inline RGBA spot() { return rgb(255, 236, 200); }       // spotlight beams
inline RGBA white() { return rgb(255, 255, 255); }
