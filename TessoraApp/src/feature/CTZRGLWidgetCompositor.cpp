/*
 * Keeps two maps from pass to widget, one for drawing and one for picking, and routes mouse events
 * through the pick map. Drawing and picking walk a copied list of holds and ask each hold whether
 * its widget is still live. Mouse routing turns a pick id into a widget at the time of the event
 * and carries the hovered and captured ids from one event to the next.
 */
#include "feature/CTZRGLWidgetCompositor.h"

#include <memory>

#include "feature/CTZRGLMouseEvent.h"

CTZRGLWidgetCompositor::CTZRGLWidgetCompositor() = default;

CTZRGLWidgetCompositor::~CTZRGLWidgetCompositor() = default;

void CTZRGLWidgetCompositor::AddWidget(CTZRGLWidgetBase& widget, bool pick) {
  PassMap& map = pick ? m_pickMap : m_renderMap;
  for (unsigned pass : pick ? widget.GetPickPasses() : widget.GetRenderPasses()) {
    // A multimap puts a new entry after those with an equal key, which keeps insertion order
    // within a pass; adding a widget twice makes two entries.
    map.emplace(pass, CTZRGLWidgetBase::CHold(widget));
  }
}

void CTZRGLWidgetCompositor::ClearWidgets(bool pick) { (pick ? m_pickMap : m_renderMap).clear(); }

std::vector<CTZRGLWidgetCompositor::SPassEntry> CTZRGLWidgetCompositor::Snapshot(const PassMap& map,
                                                                                 unsigned first,
                                                                                 unsigned last) {
  std::vector<SPassEntry> entries;
  entries.reserve(map.size());
  // OPEN_BOUND is the largest unsigned value, so as a lower bound it needs its own test: a plain
  // pass >= first would reject ordinary passes. Bounds 3 and 5 keep passes 3, 4 and 5.
  for (const auto& [pass, widget] : map)
    if ((first == OPEN_BOUND || pass >= first) && (last == OPEN_BOUND || pass <= last))
      entries.push_back({pass, widget});
  return entries;
}

void CTZRGLWidgetCompositor::Render(CTZRGLWidgetCompositor& canvas) {
  canvas.MakeCurrent();
  for (const SPassEntry& entry : Snapshot(m_renderMap, OPEN_BOUND, OPEN_BOUND)) {
    // Asked at each entry, as a widget called earlier in this walk may have retired this one.
    CTZRGLWidgetBase* widget = entry.widget.GetLive();
    if (widget == nullptr) continue;
    if (widget->m_guard && !widget->m_guard(canvas, entry.pass)) continue;
    widget->Render(canvas, entry.pass);
  }
}

void CTZRGLWidgetCompositor::Pick(CTZRGLWidgetCompositor& canvas, unsigned first, unsigned last) {
  canvas.MakeCurrent();
  for (const SPassEntry& entry : Snapshot(m_pickMap, first, last)) {
    if (CTZRGLWidgetBase* widget = entry.widget.GetLive()) widget->PickDispatch(canvas, entry.pass);
  }
}

NTZR::CVector3 CTZRGLWidgetCompositor::PixelsToWorld(double dx, double dy) {
  MakeCurrent();
  SetProjection();
  const NTZR::CVector3 origin = Project({0.0, 0.0, 0.0});
  // Pixels covered by one world unit, as the difference from the projected origin. At 200 pixels a
  // unit, a dx of 50 gives 0.25.
  const double sx = Project({1.0, 0.0, 0.0})[0] - origin[0];
  const double sy = Project({0.0, 1.0, 0.0})[1] - origin[1];
  return {dx / sx, dy / sy, 0.0};
}

CTZRGLWidgetBase* CTZRGLWidgetCompositor::FindWidgetById(int id) const {
  for (const auto& [pass, hold] : m_pickMap) {
    CTZRGLWidgetBase* widget = hold.GetLive();
    if (widget != nullptr && widget->HandlesId(id)) return widget;
  }
  return nullptr;
}

bool CTZRGLWidgetCompositor::Dispatch(CTZRGLWidgetBase& widget, wxMouseEvent& event, int id) {
  // The handler may drop its feature's widgets, this one included.
  const CTZRGLWidgetBase::CHold hold(widget);
  return widget.OnMouse(event, id);
}

void CTZRGLWidgetCompositor::SendCopy(CTZRGLWidgetBase& widget, const wxMouseEvent& event,
                                      wxEventType type, int id) {
  // Dispatch changes the id and object of the clone, so the original still names the canvas when
  // it is dispatched afterwards.
  std::unique_ptr<wxEvent> copy(event.Clone());
  copy->SetEventType(type);
  Dispatch(widget, static_cast<wxMouseEvent&>(*copy), id);
}

bool CTZRGLWidgetCompositor::OnMouse(const wxMouseEvent& event, int keyCode,
                                     const CEditMode& editMode, int hoveredId) {
  CTZRGLMouseEvent widgetEvent(event, keyCode, editMode);
  widgetEvent.m_canvas = dynamic_cast<CTZRGLWidgetCompositor*>(event.GetEventObject());
  bool result = false;
  // During a capture hoveredId is ignored and m_hoveredId stays put, so a pointer that has moved
  // on gets its leave and enter with the first event after the capture.
  if (m_capturedId != -1) {
    if (CTZRGLWidgetBase* widget = FindWidgetById(m_capturedId)) {
      result = Dispatch(*widget, widgetEvent, m_capturedId);
      // A kind of event the widget has no handler for (a wheel turn in the
      // middle of a drag) leaves its capture as it was: the widget could not
      // renew it, and dropping it would hand the drag's release elsewhere.
      if (!result) widgetEvent.m_capturedId = m_capturedId;
    }
  } else if (hoveredId == m_hoveredId) {
    if (CTZRGLWidgetBase* widget = FindWidgetById(hoveredId))
      result = Dispatch(*widget, widgetEvent, hoveredId);
  } else {
    if (CTZRGLWidgetBase* left = FindWidgetById(m_hoveredId))
      SendCopy(*left, widgetEvent, wxEVT_LEAVE_WINDOW, m_hoveredId);
    // Looked up after the leave handler, which may have dropped widgets.
    if (CTZRGLWidgetBase* entered = FindWidgetById(hoveredId)) {
      // Keeps the widget readable for the IsRetired test after an enter handler that drops it.
      const CTZRGLWidgetBase::CHold hold(*entered);
      SendCopy(*entered, widgetEvent, wxEVT_ENTER_WINDOW, hoveredId);
      if (!entered->IsRetired()) result = Dispatch(*entered, widgetEvent, hoveredId);
    }
    // Stored even when no widget answers for the id. Set last, so the handlers above still get the
    // old id from GetStoredHoveredId.
    m_hoveredId = hoveredId;
  }
  // A capture lasts only while its widget renews it on every event it
  // handles.
  m_capturedId = widgetEvent.m_capturedId;
  return result;
}
