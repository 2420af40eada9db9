#pragma once

#include <string>

#include <wx/bitmap.h>
#include <wx/image.h>

// The icon atlas "AllIcons.png": one image of 32 x 32 cells from which every
// icon button is cut. The cell at row r, column c has its top-left corner at
// (32 c, 32 r). The application object holds one atlas.
//
// Runs on the GUI thread only.
class CIconAtlas {
 public:
  static constexpr int kCellSize = 32;
  static constexpr int kSmallSize = 16;
  // The cell used for a request with row or column -1.
  static constexpr int kFallbackRow = 9;
  static constexpr int kFallbackColumn = 5;

  // programDirectory: the folder of the executable, ending with a separator.
  explicit CIconAtlas(std::string programDirectory);

  // The atlas image; "AllIcons.png" is loaded from the program directory on
  // the first call and at every later call while it is still missing. An
  // unreadable or missing file gives an empty image, without a message.
  const wxImage& GetIconAtlas();
  // IconFromAtlas on this atlas.
  wxBitmap GetIconBitmap(int row, int column, bool greyed, bool hueShift, bool small);

  // The icon of one cell, in this order: the fallback cell for row or column
  // -1; the 32 x 32 cell with its alpha; greyscale (0.299, 0.587, 0.114) when
  // greyed; hue turned half a circle, scaled to 36 x 36 and the centre 32 x 32
  // cut again when hueShift; scaled to 16 x 16 (nearest neighbour) when small.
  // An empty bitmap when the cell lies outside the atlas (an empty atlas
  // included).
  static wxBitmap IconFromAtlas(const wxImage& atlas, int row, int column, bool greyed,
                                bool hueShift, bool small);

  // The directory of the running executable, ending with a separator.
  static std::string GetProgramDirectory();

 private:
  std::string m_path;
  wxImage m_atlas;
};
