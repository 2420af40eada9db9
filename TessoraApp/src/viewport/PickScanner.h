#pragma once

#include <set>
#include <vector>

// The rectangle of window pixels one pick read-back covers, both corners
// included (x0 <= x1, y0 <= y1 once made by PickScanner::MakeBlock).
struct SPickBlock {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
  int GetWidth() const { return x1 - x0 + 1; }
  int GetHeight() const { return y1 - y0 + 1; }
};

// Decodes the ids of a pick image read back around the mouse. Pick ids are
// 24-bit colours, R + 256 G + 65536 B, white for nothing. The pixels are
// scanned ring by ring from the block's centre outwards, so that the element
// nearest the pointer comes first: on each ring the row above the centre
// (left to right), the row below, the column to the left (bottom to top) and
// the column to the right. The block's last row and column are never tested,
// and the rings stop short of the block's border (a 13 x 13 block scans its
// inner 11 x 11 pixels).
//
// Block coordinates are window columns and rows counted upwards: the pixel
// buffer is GL rows, bottom first, so (x, y) is byte ((x - x0) + (y - y0) W) 4.
//
// One scanner serves one scan; GUI thread (the buffer is read from GL there),
// or anywhere for a buffer made by hand.
class PickScanner {
 public:
  // Pick flags.
  // Stop at the first id met.
  static constexpr unsigned FLAG_FIRST_ONLY = 0x2;
  // A single-pixel rectangle becomes 2 x 2.
  static constexpr unsigned FLAG_SINGLE_PIXEL_AS_2X2 = 0x4;
  // 0x8, 0x10, ... 0x100: widen to 3 x 3, 5 x 5, ... 13 x 13 around the
  // centre; the largest set wins.
  static constexpr unsigned FLAG_WIDEN_3X3 = 0x8;
  static constexpr unsigned FLAG_WIDEN_13X13 = 0x100;
  // The colour of nothing; never an id.
  static constexpr unsigned NO_ID = 0xFFFFFF;

  // The block read for the rectangle (window pixels, corners in any order):
  // corners ordered, then flag 0x4, then the widening flags, which centre
  // the block on the rectangle's centre (truncating division) when it is
  // smaller than the widened size in both directions.
  static SPickBlock MakeBlock(int x0, int y0, int x1, int y1, unsigned flags);

  // pixels: W x H RGBA bytes of the block (alpha ignored); a shorter buffer
  // throws NTZR::CEx.
  PickScanner(const SPickBlock& block, std::vector<unsigned char> pixels);

  // The pixel at block coordinates (x, y) holds an id (not white) and lies
  // inside the block short of its last column and row; the id is then
  // recorded. False otherwise.
  bool TestPixel(int x, int y);

  // The ids met in scan order, once per pixel (duplicates stay; the centre
  // is tested four times on ring 0); with FLAG_FIRST_ONLY exactly the first
  // one met, or none.
  std::vector<unsigned> Scan(unsigned flags);

 private:
  SPickBlock m_block;
  std::vector<unsigned char> m_pixels;
  std::set<unsigned> m_found;
  std::vector<unsigned> m_ids;
};
