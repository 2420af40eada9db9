/*
 * Fixes the block of pixels to read for a pick and finds the ids in it, nearest the centre first.
 * MakeBlock shapes the block before the read-back; the constructor takes it with its pixels, and
 * Scan walks square rings through TestPixel, which records each hit. The recorded ids are never
 * cleared, so a second Scan on the same object would return the first one's ids too.
 */
#include "viewport/PickScanner.h"

#include <utility>

#include "value/cex.h"

namespace {

// The four runs of a ring j, as pixel = centre + k * along + j * across,
// k from -j to j: the row above, the row below, the left column, the right.
struct SRun {
  int alongX, alongY, acrossX, acrossY;
};
constexpr SRun kRingRuns[4] = {{1, 0, 0, 1}, {1, 0, 0, -1}, {0, 1, -1, 0}, {0, 1, 1, 0}};

constexpr int kLargestWideningRadius = 6;

}  // namespace

SPickBlock PickScanner::MakeBlock(int x0, int y0, int x1, int y1, unsigned flags) {
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  if ((flags & FLAG_SINGLE_PIXEL_AS_2X2) != 0 && x1 - x0 <= 0 && y1 - y0 <= 0) {
    x1 = x0 + 1;
    y1 = y0 + 1;
  }
  // Smallest first, so the largest flag set decides; the centre stays put.
  for (int r = 1; r <= kLargestWideningRadius; ++r) {
    // The bit moves up once per radius: r = 3 tests 0x20 and gives a size of 7, so the single
    // pixel (10, 10) grows to 7..13 both ways.
    const unsigned flag = FLAG_WIDEN_3X3 << (r - 1);
    const int size = 2 * r + 1;
    if ((flags & flag) == 0 || x1 - x0 >= size || y1 - y0 >= size) continue;
    const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    x0 = cx - r;
    x1 = cx + r;
    y0 = cy - r;
    y1 = cy + r;
  }
  return {x0, y0, x1, y1};
}

PickScanner::PickScanner(const SPickBlock& block, std::vector<unsigned char> pixels)
    : m_block(block), m_pixels(std::move(pixels)) {
  // Converted before multiplying, so that the product is not computed in int. A width or height
  // below 1 makes it meaningless, but the tests ahead of the size comparison catch that case.
  const std::size_t needed = std::size_t(m_block.GetWidth()) * std::size_t(m_block.GetHeight()) * 4;
  if (m_block.GetWidth() <= 0 || m_block.GetHeight() <= 0 || m_pixels.size() < needed)
    throw NTZR::CEx("PickScanner: the pixel buffer does not cover the block");
}

bool PickScanner::TestPixel(int x, int y) {
  if (x < m_block.x0 || x >= m_block.x1 || y < m_block.y0 || y >= m_block.y1) return false;
  const std::size_t at =
      (std::size_t(x - m_block.x0) + std::size_t(y - m_block.y0) * m_block.GetWidth()) * 4;
  // The red byte is the lowest: bytes 5, 1, 0 give 5 + 256 = 261.
  const unsigned id = m_pixels[at] + 256u * m_pixels[at + 1] + 65536u * m_pixels[at + 2];
  if (id == NO_ID) return false;
  m_found.insert(id);
  m_ids.push_back(id);
  return true;
}

std::vector<unsigned> PickScanner::Scan(unsigned flags) {
  const bool firstOnly = (flags & FLAG_FIRST_ONLY) != 0;
  const SPickBlock& b = m_block;
  // The longer side sets the number of rings; where they leave the shorter side, TestPixel turns
  // the positions down. A side of 13 gives 13 / 2 = 6 rings, j from 0 to 5.
  const int side = b.x1 - b.x0 > b.y1 - b.y0 ? b.GetWidth() : b.GetHeight();
  const int cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
  for (int j = 0; j < side / 2; ++j) {
    for (const SRun& run : kRingRuns) {
      for (int k = -j; k <= j; ++k) {
        const bool hit =
            TestPixel(cx + k * run.alongX + j * run.acrossX, cy + k * run.alongY + j * run.acrossY);
        if (hit && firstOnly) break;
      }
      // The break above leaves only the current run; returning here keeps the next run from adding
      // a second id.
      if (firstOnly && !m_found.empty()) return m_ids;
    }
  }
  return m_ids;
}
