#pragma once

#include "feature/CFeature.h"
#include "feature/CTZRGLWidgetBase.h"
#include "feature/FeatureIds.h"

class CGLCanvas;
class wxMouseEvent;

// The cube net in the top-right corner of the 3D viewport: six 16-pixel
// cells "T", "B", "L", "F", "R", "B" (top, bottom, left, face, right, rear);
// a click on a cell turns the view to that side. It has no controls and no
// commands: all of it is its viewport widget. Drawn and picked only while
// the viewport may orbit its view.
//
// GUI thread.
class CFeatureViewOrientationSelector : public CFeature {
 public:
  static constexpr int FEATURE_ID = TZRID_CUSTOM_VIEW_ORIENTATION_SELECTOR_UI;
  // The cells' pick ids, first to last: right, left, rear, bottom, face, top.
  static constexpr int kFirstCellId = 4194298;
  static constexpr int kCellCount = 6;
  static constexpr unsigned kPass = 13;
  static constexpr int kCellSize = 16;

  // One cell of the net: its place (in cells from the net's origin), its
  // label, the status text of a click and the turntable angles it sets.
  struct SCell {
    int column;
    int row;
    const char* label;
    const char* status;
    double firstAngle;
    double secondAngle;
  };
  // The cell of a pick id; null for an id outside the net's.
  static const SCell* FindCell(int id);
  // The lower-left corner of the cell in window pixels (origin bottom left)
  // of a canvas of that client size.
  static wxPoint GetCellCorner(const SCell& cell, int width, int height);

  class CGLWidget : public CTZRGLWidgetBase {
   public:
    CGLWidget();

    // The cells in white (opaque under the pointer) with their labels.
    void Render(CTZRGLWidgetCompositor& canvas, unsigned pass) override;
    // The cells in their id colours.
    void Pick(CTZRGLWidgetCompositor& canvas, unsigned pass) override;

   private:
    // The canvas, when it is a viewport canvas that may orbit; else null.
    static CGLCanvas* FindOrbitingCanvas(CTZRGLWidgetCompositor& compositor);
    void OnLeftDown(wxMouseEvent& event);
  };

  CFeatureViewOrientationSelector();
};
