#pragma once

#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <wx/event.h>

#include "feature/CEditMode.h"
#include "feature/CFeature.h"
#include "feature/CMachine.h"
#include "feature/CTZRGLMouseEvent.h"
#include "feature/FeatureIds.h"
#include "shell/CAppViewport.h"

class CGLCanvas;
class CTZRPanel;
class wxSizer;
class wxKeyEvent;
class wxMouseCaptureLostEvent;
class wxFocusEvent;
class wxWindowDestroyEvent;

// One of the two viewports: the 3D view (feature 296) or the UV view (297).
// It owns the display commands of its toolbar (shading, texture, lighting,
// centring, layout) as child features, the canvas that BuildUI makes below
// the toolbar, the handlers of the canvas's mouse, key, focus and capture
// events, and the mouse state machine that turns mouse events into
// gestures. Its feature table holds "LastKeyCode", the key held over the
// canvas (0 for none; never Shift, Alt or Ctrl), which every mouse event
// handed to the machine carries.
//
// While the application is busy, mouse events are dropped, except those a
// gesture or the user cannot do without: the release (or the capture loss)
// that ends a running gesture is held and carried out once the worker is
// Ready, and a left double click is held for up to 600 ms. The idle pass
// delivers them (DeliverHeldEvents); the GUI thread never sleeps for them.
//
// Runs on the GUI thread only.
class CFeatureViewport : public CFeature, public CAppViewport {
 public:
  // The longest a double click waits for a busy worker.
  static constexpr std::chrono::milliseconds kDoubleClickWait{600};

  // With a parent window, BuildUI runs at once (mode 3, a floating frame);
  // the application passes none and the frame builds the panel later.
  CFeatureViewport(wxWindow* parent, int id, bool is3D);
  ~CFeatureViewport() override;

  // ---- Feature operations -------------------------------------------------------

  // Rebuilds the area outline widget (render pass 15, this canvas only,
  // shown while an area selection is being drawn).
  void OnDataChanged(NTZR::CRef changes) override;
  // Queues a repaint of the canvas.
  void UpdateWidgets() override;
  // The panel: the toolbar above the canvas, which fills the rest.
  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;
  // The actions of the viewport's commands (after a bound toggle wrote its
  // value); other ids do nothing.
  void OnCommandEvent(wxCommandEvent& event) override;

  // The toolbar: groups of command buttons, a stretch, then the
  // island-visibility panel's window (on a second line when narrow).
  wxSizer* BuildToolbar(bool isUV, wxWindow* parent);
  // Orbit off (block) or on; blocking first levels the turntable. With
  // redraw, a change repaints.
  void SetOrbitBlocked(bool block, bool redraw);

  // ---- CAppViewport ---------------------------------------------------------------

  void DeliverHeldEvents() override;
  // The canvas's pick of the element under the pointer; -1 without a
  // canvas.
  int UnderMouse(int elementMode, int firstPass, int lastPass) override;
  bool IsActive() const override;
  void FrameBox(const NTZR::CBox3D& box) override;
  void FrameResult(const NTZR::CBox3D& box, double commandStart) override;
  void ShowNewUserTexture() override;

  // ---- Canvas event handlers (bound by BuildUI) ---------------------------------

  void OnMouse(wxMouseEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnKeyUp(wxKeyEvent& event);
  void OnMouseCaptureLost(wxMouseCaptureLostEvent& event);
  void OnEnterLeave(wxMouseEvent& event);
  void OnKillFocus(wxFocusEvent& event);

  int GetLastKeyCode() const;
  // Mouse events waiting for the worker.
  std::size_t GetHeldEventCount() const { return m_heldEvents.size(); }

  // Made by BuildUI; owned by the window hierarchy, null before BuildUI and
  // after the canvas is destroyed.
  CGLCanvas* canvas = nullptr;
  CMachine<CTZRGLMouseEvent> machine;
  const bool is3D;

 private:
  // A mouse event waiting for the worker: a copy of the toolkit event
  // (position, buttons, modifiers), the key held, and the edit mode it is
  // carried out with (none: the edit mode when it is carried out).
  struct SHeldEvent {
    wxMouseEvent event;
    int keyCode = 0;
    std::optional<CEditMode> editMode;
    // A double click is dropped when the worker is still busy then.
    std::optional<std::chrono::steady_clock::time_point> deadline;
  };

  // Commands (CFeatureViewport_commands.cpp).
  void AddCommands();
  // V: "Vars.Viewport.Viewport3D" or "Vars.Viewport.ViewportUV".
  const char* GetViewPath() const;
  // The set command of one value, logged; through RunCommand (never skipped
  // as a repeat) or ExecuteCommand.
  void RequestValue(const std::string& path, const NTZR::CVal& value, bool run);
  void ToggleFullFrame();
  void SwitchViewports();
  void ChooseTexture(int textureId);
  void StepTextureMultiplier(bool up);

  // Mouse (CFeatureViewport_mouse.cpp).
  // Steps from the GL context on: group double click, hover, widgets, the
  // machine, the repaint.
  void ProcessMouse(const wxMouseEvent& event, int keyCode, const CEditMode& editMode);
  // Island mode, Initial state: a left double click selects the visible
  // islands of the group of the island under the pointer. True when the
  // event ends there.
  bool SelectGroupOnDoubleClick(const wxMouseEvent& event, const CEditMode& editMode);
  // Keeps the events a busy application must not lose: the release of a
  // running gesture and a left double click; drops the others.
  void HoldWhileBusy(const wxMouseEvent& event);
  void Hold(const wxMouseEvent& event, std::optional<CEditMode> editMode, bool dropLate);
  // The release a lost capture stands for: the button of the gesture's last
  // event goes up where the mouse was last seen.
  wxMouseEvent MakeCaptureLossRelease() const;
  bool IsGestureActive() const;
  void SetLastKeyCode(int code);
  void Redraw();
  void OnCanvasDestroyed(wxWindowDestroyEvent& event);
  void UnbindCanvas();

  // Mouse state machine (CFeatureViewport_machine.cpp). Builds every state
  // and transition of the gestures, in the order that decides which
  // transition wins.
  void BuildMachine();
  // A brush stroke of the canvas by phase (0 begin, 1 continue, 2 end).
  using Stroke = std::function<void(int phase, const CTZRGLMouseEvent& event)>;
  // A stroke from the press (remembered as the press point) through every
  // move to leaving the state.
  void AddStrokeState(const std::string& name, Stroke stroke);
  // "Paint" + map name: a map-painting stroke while the binding is held.
  void AddPaintState(unsigned operation, const std::string& mapName);
  // "Island" + kind name (kind 0 rotate, 1 scale, 2 translate): a drag of
  // the island under the mouse; nothing on the 3D canvas.
  void AddIslandTransformState(unsigned operation, int kind);
  // ["Add"] "Select" + kind name: a drag of the selection, the element under
  // the mouse selected first (added to the selection with add).
  void AddSelectTransformState(unsigned operation, int kind, bool add);
  // An edge-path gesture: each call of the select command enables
  // selectionKey ("#Select bool", "#DeSelect bool" or "#Highlight bool")
  // with the path entries of the state.
  void AddPathState(unsigned operation, const char* selectionKey, const std::string& name);
  // The area selection N and its five polygon states, with their eleven
  // transitions.
  void AddAreaStates(unsigned operation, bool select, bool resetBefore, const std::string& name);
  // The pair of transitions of a held chord: into the state from any state
  // (or from fromState) while the binding matches, back to "Initial" when it
  // no longer does.
  void AddBindingTransitions(unsigned operation, const std::string& name,
                             const std::string& fromState = {});
  // Actions. They run for the canvas's own events, so the canvas exists.
  // StepBrushSize throws the value tree's not-found error in a tool without
  // a brush, before any value is asked for.
  void PreviewUnderMouse(const CTZRGLMouseEvent& event);
  void SelectPath(const CTZRGLMouseEvent& event, const char* selectionKey,
                  std::initializer_list<const char*> pathKeys);
  void BeginIslandTransform(const CTZRGLMouseEvent& event);
  void BeginSelectTransform(const CTZRGLMouseEvent& event, bool add);
  void DragTransform(const CTZRGLMouseEvent& event, int kind);
  void ZoomWheel(const CTZRGLMouseEvent& event);
  void StepBrushSize(const CTZRGLMouseEvent& event);
  void StepMagicWandAngle(const CTZRGLMouseEvent& event, const std::string& path);
  void BeginArea(const CTZRGLMouseEvent& event);
  void MarkPress(const CTZRGLMouseEvent& event);
  void MarkPrevious(const CTZRGLMouseEvent& event);

  // Toolbar (CFeatureViewport_toolbar.cpp).
  wxWindow* BuildIslandVisibilityWindow(wxWindow* parent);

  // Area outline widget (CFeatureViewport.cpp).
  bool IsDrawingArea() const;
  void DrawAreaOutline(CGLCanvas& target) const;

  std::vector<SHeldEvent> m_heldEvents;
  // The last event the machine saw, with its edit mode: a lost capture
  // releases its button, and a held release carries its edit mode (the
  // value tree is not read while the worker may write it).
  std::optional<wxMouseEvent> m_lastDispatched;
  CEditMode m_lastEditMode;
  // Set while an event runs through ProcessMouse: a poster waiting for the
  // worker runs idle passes, which must not carry out held events inside it.
  bool m_processing = false;
  // "Vars.Layout.ViewportsMode" as it stood before the layout toggle's own
  // binder wrote it; the handler decides from it.
  std::optional<int> m_viewportsModeBeforeClick;
};

// The texture multiplier one step up or down from tiling: steps of the
// tiling's decade (1 -> 2, 10 -> 20), one decade finer going down to the
// decade below (1 -> 0.9, 10 -> 9, 20 -> 10).
double NextTextureMultiplier(double tiling, bool up);
