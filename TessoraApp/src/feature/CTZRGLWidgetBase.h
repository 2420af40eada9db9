#pragma once

#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include <wx/event.h>

class CTZRGLWidgetCompositor;

// An in-viewport OpenGL widget: the render passes and pick passes it takes
// part in, the pick ids it answers for, and the mouse events of those ids,
// which it hands to the handlers its feature bound to it. The viewport canvas
// (a compositor) calls Render and PickDispatch pass by pass and routes mouse
// events through OnMouse.
//
// Lifetime: a feature owns its widgets and gives them up with Retire (never
// a plain delete), because a canvas's pass maps and a mouse dispatch in
// progress may still name a widget its feature has just dropped: a retired
// widget takes no more events and draws nothing, and is destroyed when the
// last of those references lets go.
//
// Runs on the GUI thread, with the canvas's GL context current while drawing.
class CTZRGLWidgetBase : public wxEvtHandler {
 public:
  static constexpr unsigned NO_PASS = static_cast<unsigned>(-1);

  // Tested before every Render and Pick call of a pass; false skips it.
  using Guard = std::function<bool(CTZRGLWidgetCompositor& canvas, unsigned pass)>;

  // Each pass other than NO_PASS becomes a render pass, in argument order.
  explicit CTZRGLWidgetBase(unsigned pass1 = NO_PASS, unsigned pass2 = NO_PASS,
                            unsigned pass3 = NO_PASS, unsigned pass4 = NO_PASS);
  ~CTZRGLWidgetBase() override;

  // Draws the widget for a render pass; nothing here.
  virtual void Render(CTZRGLWidgetCompositor& canvas, unsigned pass);
  virtual std::vector<unsigned> GetRenderPasses() const;
  // The compositor's entry in a pick pass: Pick unless the guard refuses.
  virtual void PickDispatch(CTZRGLWidgetCompositor& canvas, unsigned pass);
  // Draws the widget's pick colours for a pick pass; nothing here.
  virtual void Pick(CTZRGLWidgetCompositor& canvas, unsigned pass);
  virtual std::vector<unsigned> GetPickPasses() const;
  // Remembers the event's canvas, gives the event the pick id and this
  // widget as its object, and processes it with the handlers bound to this
  // widget; true when one of them took it. Handler exceptions pass through.
  virtual bool OnMouse(wxMouseEvent& event, int id);
  virtual bool HandlesId(int id) const;

  void AddPickPass(unsigned pass);
  // The canvas of the last mouse event routed here; null before the first.
  CTZRGLWidgetCompositor* GetCurrentCanvas() const { return m_currentCanvas; }

  // Gives the widget up: destroyed now when nothing refers to it, else
  // marked retired and destroyed by the last reference's release.
  static void Retire(CTZRGLWidgetBase* widget);
  bool IsRetired() const;

  // A reference of a pass map entry or of a dispatch in progress: keeps a
  // retired widget alive, and learns when the widget is gone (retired, or
  // destroyed directly, as a widget that a canvas holds as a member is).
  class CHold {
   public:
    explicit CHold(CTZRGLWidgetBase& widget);
    CHold(const CHold& other);
    CHold& operator=(const CHold&) = delete;
    ~CHold();
    // The widget, or null once it was retired or destroyed.
    CTZRGLWidgetBase* GetLive() const;

   private:
    std::shared_ptr<struct SWidgetLife> m_life;
  };

  // The pick ids this widget answers for; the owning feature fills them.
  std::unordered_set<int> m_handledIds;
  // Optional; the owning feature sets it.
  Guard m_guard;

 private:
  std::vector<unsigned> m_renderPasses;
  std::vector<unsigned> m_pickPasses;
  // Not owned.
  CTZRGLWidgetCompositor* m_currentCanvas = nullptr;
  // Shared with the holds, which may outlive the widget.
  std::shared_ptr<struct SWidgetLife> m_life;
};

// Owner of a feature's widget: letting go retires it.
struct CTZRGLWidgetRetirer {
  void operator()(CTZRGLWidgetBase* widget) const { CTZRGLWidgetBase::Retire(widget); }
};
using CTZRGLWidgetPtr = std::unique_ptr<CTZRGLWidgetBase, CTZRGLWidgetRetirer>;
