#pragma once

#include <wx/event.h>

#include "feature/CEditMode.h"

class CTZRGLWidgetCompositor;

// The viewport's mouse event: the toolkit's mouse event (type, position,
// modifiers, buttons held, wheel) with the keyboard key held over the canvas,
// the edit mode at the time of the event, a mouse-capture request and the
// canvas it came from. The widget compositor hands it to the in-viewport
// widgets (whose handlers find the pick id as the event's id), and the
// mouse-binding guards and the mouse state machines read it. It lives with
// the widgets, below the shell, because the compositor builds it.
//
// Runs on the GUI thread: built and handled synchronously inside a mouse
// handler, never queued.
class CTZRGLMouseEvent : public wxMouseEvent {
 public:
  // A copy of the event with the held key (0 for none) and a copy of the
  // edit mode; captured id -1 and no canvas.
  CTZRGLMouseEvent(const wxMouseEvent& event, int keyCode, const CEditMode& editMode);
  CTZRGLMouseEvent(const CTZRGLMouseEvent& other) = default;
  wxEvent* Clone() const override;

  int m_keyCode = 0;
  CEditMode m_editMode;
  // A pick id; a handler that sets it asks for the next event to go to that
  // widget whatever lies under the pointer. It holds for one event and is
  // renewed by setting it again.
  int m_capturedId = -1;
  // The canvas the event came from (every viewport canvas is a compositor);
  // not owned; null until the builder sets it.
  CTZRGLWidgetCompositor* m_canvas = nullptr;
};
