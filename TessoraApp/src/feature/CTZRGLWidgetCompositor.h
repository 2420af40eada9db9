#pragma once

#include <map>
#include <vector>

#include "feature/CTZRGLWidgetBase.h"
#include "value/cvector3.h"

class CEditMode;
class wxMouseEvent;

// The in-viewport widgets of one canvas, by pass: the canvas rebuilds the
// render map before every frame and the pick map before every pick render,
// then draws the widgets pass by pass, draws their pick colours between two
// pass bounds, finds the widget of a pick id, and routes its mouse events to
// the widget under the pointer, with hover enter and leave and a capture that
// keeps a drag on the widget where it started.
//
// Every viewport canvas derives from this class, so it also declares what the
// widgets need of their canvas (the pure virtual services below): the widgets
// sit below the viewport and reach its projections only through them.
//
// Map entries keep their widgets alive (a widget retired meanwhile draws
// nothing and is never found); the hovered and captured ids name pick ids,
// not widgets, so they survive the rebuilding of the widgets.
//
// Runs on the GUI thread: the canvas's paint and mouse handlers.
class CTZRGLWidgetCompositor {
 public:
  static constexpr unsigned OPEN_BOUND = static_cast<unsigned>(-1);

  CTZRGLWidgetCompositor();
  CTZRGLWidgetCompositor(const CTZRGLWidgetCompositor&) = delete;
  CTZRGLWidgetCompositor& operator=(const CTZRGLWidgetCompositor&) = delete;
  virtual ~CTZRGLWidgetCompositor();

  // Routes one mouse event of the canvas: to the widget of the captured id
  // while a capture holds, else to the widget of the hovered id (the pick id
  // under the pointer, -1 for none), with leave and enter notifications when
  // that id changed. keyCode is the key held (0 for none). True when a
  // widget's own handler took the event.
  virtual bool OnMouse(const wxMouseEvent& event, int keyCode, const CEditMode& editMode,
                       int hoveredId);
  // The first widget, in pick-pass order then insertion order, that answers
  // for the id; null when none (widgets without pick passes are never found).
  virtual CTZRGLWidgetBase* FindWidgetById(int id) const;

  // Registers the widget under each of its pick passes (pick true) or render
  // passes, after the widgets already there.
  void AddWidget(CTZRGLWidgetBase& widget, bool pick);
  // Empties the pick map (pick true) or the render map; the ids stay.
  void ClearWidgets(bool pick);
  // Makes the canvas current and calls every registered widget's Render in
  // ascending render-pass order, then insertion order, unless its guard
  // refuses the pass.
  void Render(CTZRGLWidgetCompositor& canvas);
  // Makes the canvas current and calls PickDispatch of the widgets of every
  // pick pass p with first <= p <= last (OPEN_BOUND leaves that side open).
  void Pick(CTZRGLWidgetCompositor& canvas, unsigned first, unsigned last);

  // The id the last routed event was over outside a capture; -1 when new.
  int GetStoredHoveredId() const { return m_hoveredId; }
  // The id whose widget gets every mouse event; -1 for no capture.
  int GetCapturedId() const { return m_capturedId; }

  // ---- Services of the canvas, for the widgets --------------------------------

  // Makes the shared GL context current on this canvas.
  virtual void MakeCurrent() = 0;
  // The canvas's normal projection and model-view (3D camera or UV view).
  virtual void SetProjection() = 0;
  // The overlay projection: one unit a window pixel, origin lower left.
  virtual void SetOrthoProjection() = 0;
  // GL window coordinates (pixels, origin lower left) and depth of a point
  // through the current matrices.
  virtual NTZR::CVector3 Project(const NTZR::CVector3& point) = 0;
  // True for the 3D viewport's canvas, false for the UV viewport's.
  virtual bool Is3D() const = 0;
  // The display-mode bits the canvas adds to every widget drawable's.
  virtual unsigned GetPrimDisplayMode() const = 0;
  // The first pick id under the mouse pointer, -1 when none: drawables
  // whose highlight id equals it draw highlighted.
  virtual int GetHoveredId() const = 0;

  // A pixel delta in world units along the world's x and y axes (the
  // canvas's normal projection, at the origin): what a drag on a widget
  // moves in the UV view.
  NTZR::CVector3 PixelsToWorld(double dx, double dy);

 private:
  using PassMap = std::multimap<unsigned, CTZRGLWidgetBase::CHold>;
  struct SPassEntry {
    unsigned pass;
    CTZRGLWidgetBase::CHold widget;
  };

  // A copy of the entries that keeps their widgets alive, so that a widget
  // whose call rebuilds the maps or drops widgets ends the walk safely.
  static std::vector<SPassEntry> Snapshot(const PassMap& map, unsigned first, unsigned last);
  // Sends the widget a copy of the event with another type; the result and
  // any capture asked for are ignored.
  static void SendCopy(CTZRGLWidgetBase& widget, const wxMouseEvent& event, wxEventType type,
                       int id);
  static bool Dispatch(CTZRGLWidgetBase& widget, wxMouseEvent& event, int id);

  PassMap m_renderMap;
  PassMap m_pickMap;
  int m_hoveredId = -1;
  int m_capturedId = -1;
};
