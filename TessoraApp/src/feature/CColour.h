#pragma once

#include <functional>
#include <string>

#include "value/nmathtools.h"

// A colour of four bytes: red, green, blue, alpha. Colour maps return it by
// value for a data value.
class CColour {
 public:
  constexpr CColour() = default;
  constexpr CColour(unsigned char red, unsigned char green, unsigned char blue,
                    unsigned char alpha = 255)
      : r(red), g(green), b(blue), a(alpha) {}

  constexpr bool operator==(const CColour&) const = default;

  unsigned char r = 0;
  unsigned char g = 0;
  unsigned char b = 0;
  unsigned char a = 255;
};

// A colour as one word of a colour row: red the lowest byte, then green, blue
// and alpha, so that the word's bytes in memory (little-endian) are what
// glColorPointer(4, GL_UNSIGNED_BYTE, ...) reads.
inline unsigned PackColour(const CColour& colour) {
  return NTZR::PackRGBA(colour.r, colour.g, colour.b, colour.a);
}

// Fills a caption, the lower and upper bound of the values and the colour of
// a value, for a colour-map legend. Called on the GUI thread at every repaint
// of the legend.
using ColourMapProvider = std::function<void(std::string& caption, float& lower, float& upper,
                                             std::function<CColour(float)>& colour)>;
