#pragma once

#include <string>

#include "feature/CFeature.h"

// The "Alight Straighten Flip Fit to Grid" panel: one-click geometric moves
// of the selection, each one deform request whose "Geometrical" entry names
// the move (straighten, horizontalize, verticalize, parallelize,
// rectangularize, align or crush against a side, flip about a side or the
// middle of the selection's box or of its UV tile, fit the box to the grid
// or to the map's pixels), and the copy of the selected islands' UVs onto
// the islands of the same topology.
//
// With nothing selected a move works on every visible island, so the flips
// take their axis from the box of the visible islands; with nothing visible
// either, nothing is posted.
//
// GUI thread.
class CFeatureAlightStraightenFlip : public CFeature {
 public:
  static constexpr int FEATURE_ID = 315;
  // The children's command ids.
  static constexpr int kIslandCopy = 400;
  static constexpr int kStraighten = 443;
  static constexpr int kParallelize = 444;
  static constexpr int kVerticalize = 445;
  static constexpr int kHorizontalize = 446;
  static constexpr int kRectangularize = 447;
  static constexpr int kRectangularizeVertical = 448;
  static constexpr int kRectangularizeHorizontal = 449;
  static constexpr int kAlignLeft = 450;
  static constexpr int kAlignRight = 451;
  static constexpr int kAlignTop = 452;
  static constexpr int kAlignBottom = 453;
  static constexpr int kAlignVertical = 454;
  static constexpr int kAlignHorizontal = 455;
  static constexpr int kCrushMode = 456;
  static constexpr int kFlipVertical = 457;
  static constexpr int kFlipVerticalTop = 458;
  static constexpr int kFlipVerticalBottom = 459;
  static constexpr int kFlipHorizontal = 460;
  static constexpr int kFlipHorizontalLeft = 461;
  static constexpr int kFlipHorizontalRight = 462;
  static constexpr int kFlipTileMode = 463;
  static constexpr int kFitToGridLarger = 464;
  static constexpr int kFitToGridSmaller = 465;
  static constexpr int kFitToGridClosest = 466;
  static constexpr int kFitToPixels = 467;
  // The application's similarity field shown in "Copy Similars".
  static constexpr int kSimilarity = 220;

  // Registers the children with their enable rules; builds no window.
  CFeatureAlightStraightenFlip();

  // The "Straighten", "Flip", "Align", "Fit to Grid" and "Copy Similars"
  // groups.
  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;
  // The moves and the island copy; the three mode toggles and every other
  // id stop here.
  void OnCommandEvent(wxCommandEvent& event) override;

 private:
  void CopySimilarIslands();
  void Move(int id);
};
