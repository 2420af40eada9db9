/*
 * Ties a widget's deletion to the references that still name it. The widget and its CHold objects
 * share one SWidgetLife record: holds count themselves in and out, Retire deletes at a count of
 * zero or else sets a flag, and the last hold to go then deletes. A mouse event is readdressed to
 * the widget before its bound handlers run.
 */
#include "feature/CTZRGLWidgetBase.h"

#include <cassert>

#include "feature/CTZRGLWidgetCompositor.h"

// What the holds of a widget share with it.
struct SWidgetLife {
  // Null once the widget is destroyed.
  CTZRGLWidgetBase* widget;
  unsigned holds = 0;
  bool retired = false;
};

CTZRGLWidgetBase::CTZRGLWidgetBase(unsigned pass1, unsigned pass2, unsigned pass3, unsigned pass4)
    : m_life(std::make_shared<SWidgetLife>(SWidgetLife{this})) {
  for (unsigned pass : {pass1, pass2, pass3, pass4})
    if (pass != NO_PASS) m_renderPasses.push_back(pass);
}

// Holds may still share the record, so the pointer is cleared for GetLive to return null rather
// than a dangling address.
CTZRGLWidgetBase::~CTZRGLWidgetBase() { m_life->widget = nullptr; }

void CTZRGLWidgetBase::Render(CTZRGLWidgetCompositor&, unsigned) {}

std::vector<unsigned> CTZRGLWidgetBase::GetRenderPasses() const { return m_renderPasses; }

void CTZRGLWidgetBase::PickDispatch(CTZRGLWidgetCompositor& canvas, unsigned pass) {
  if (m_guard && !m_guard(canvas, pass)) return;
  Pick(canvas, pass);
}

void CTZRGLWidgetBase::Pick(CTZRGLWidgetCompositor&, unsigned) {}

std::vector<unsigned> CTZRGLWidgetBase::GetPickPasses() const { return m_pickPasses; }

bool CTZRGLWidgetBase::OnMouse(wxMouseEvent& event, int id) {
  // Read before SetEventObject replaces the canvas with this widget; null when the event's object
  // is no compositor.
  m_currentCanvas = dynamic_cast<CTZRGLWidgetCompositor*>(event.GetEventObject());
  event.SetId(id);
  event.SetEventObject(this);
  return ProcessEvent(event);
}

bool CTZRGLWidgetBase::HandlesId(int id) const { return m_handledIds.count(id) != 0; }

void CTZRGLWidgetBase::AddPickPass(unsigned pass) { m_pickPasses.push_back(pass); }

void CTZRGLWidgetBase::Retire(CTZRGLWidgetBase* widget) {
  if (widget == nullptr) return;
  if (widget->m_life->holds == 0)
    delete widget;
  else
    widget->m_life->retired = true;
}

bool CTZRGLWidgetBase::IsRetired() const { return m_life->retired; }

CTZRGLWidgetBase::CHold::CHold(CTZRGLWidgetBase& widget) : m_life(widget.m_life) {
  ++m_life->holds;
}

CTZRGLWidgetBase::CHold::CHold(const CHold& other) : m_life(other.m_life) { ++m_life->holds; }

CTZRGLWidgetBase::CHold::~CHold() {
  assert(m_life->holds > 0);
  // The record outlives this delete, since m_life is released only after the destructor body and
  // the widget's destructor still writes to it.
  if (--m_life->holds == 0 && m_life->retired) delete m_life->widget;
}

CTZRGLWidgetBase* CTZRGLWidgetBase::CHold::GetLive() const {
  return m_life->retired ? nullptr : m_life->widget;
}
