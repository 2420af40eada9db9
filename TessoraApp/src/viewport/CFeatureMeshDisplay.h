#pragma once

#include <cstddef>

#include "feature/CFeature.h"
#include "feature/CTZRGLWidgetBase.h"
#include "feature/FeatureIds.h"
#include "viewport/CDisplayMesh.h"

class CApp;
class CGLCanvas;

// The mesh display (command 326, "Mesh Display"): takes every worker result
// and keeps the display mesh of its one GL widget up to date from it, which
// the viewports draw and pick.
//
// Results: a live "Mesh" rebuilds the whole display from the streamed mesh,
// a live "SubMesh" rebuilds that island; any other result rebuilds from the
// document mesh what the worker's change report names, then clears the
// report. Runs on the GUI thread, from the idle pass, while the worker waits
// for the GUI: that is what makes reading the document and the report safe.
class CFeatureMeshDisplay : public CFeature {
 public:
  // Draws the display mesh in the render passes 6 (faces, wireframe, points),
  // 8 (constraints, edges in edge mode), 10 (pin weights) and 12 (edges seen
  // through, edge mode), and its element ids in pick pass 6. GUI thread, with
  // the canvas's context current; canvases are CGLCanvas.
  class CGLWidget : public CTZRGLWidgetBase {
   public:
    CGLWidget();

    void Render(CTZRGLWidgetCompositor& canvas, unsigned pass) override;
    // The ids of the element mode the canvas picks for (its pickElementMode,
    // else the edit mode's): vertex, edge or triangle ids, or island indices.
    void Pick(CTZRGLWidgetCompositor& canvas, unsigned pass) override;

    CDisplayMesh& GetDisplayMesh() { return m_displayMesh; }
    const CDisplayMesh& GetDisplayMesh() const { return m_displayMesh; }

   private:
    void RenderFaces(CGLCanvas& canvas, int elementMode);
    void RenderLinesAndPoints(CGLCanvas& canvas, int elementMode);
    // The island overlays of island mode: selected cyan, highlighted white.
    void RenderIslandOverlays(CGLCanvas& canvas, int slot);
    // Faces in "nothing" white, so that a pick of edges or vertices finds
    // only those in front.
    void PickOccludingFaces(CGLCanvas& canvas);
    void PickIslands(CGLCanvas& canvas);
    // Slot s of every visible sub-mesh with the colour row (-1: GL colour).
    void DrawSlot(CGLCanvas& canvas, int slot, int row);

    CDisplayMesh m_displayMesh;
  };

  CFeatureMeshDisplay();

  void OnDataChanged(NTZR::CRef changes) override;

  CGLWidget& GetWidget();

 private:
  void TakeLiveOutput(const NTZR::CVal& changes);
};

// The triangles the application's mesh display shows; 0 without one. Every
// canvas asks it for its anti-aliasing choice.
std::size_t CountDisplayedTriangles();

// The display mesh of app's mesh display (feature 326's first widget).
// Throws CAppException when the application has no mesh display.
CDisplayMesh& GetDisplayMesh(CApp& app);
