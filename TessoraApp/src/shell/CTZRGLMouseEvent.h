#pragma once

#include <wx/event.h>

#include "shell/CEditMode.h"

class CGLCanvas;

// The viewport's mouse event: the toolkit's mouse event (type, position,
// modifiers, buttons held, wheel) with the keyboard key held over the canvas,
// the edit mode at the time of the event, the hovered pick id and the canvas
// it came from. The mouse-binding guards and the mouse state machines read
// it. It lives in the shell beside the edit mode it copies; the canvas is
// only named here, never used.
//
// Runs on the GUI thread: built and handled synchronously inside a mouse
// handler, never queued.
class CTZRGLMouseEvent : public wxMouseEvent {
 public:
  // A copy of the event with the held key (0 for none) and a copy of the
  // edit mode; hovered id -1 and no canvas.
  CTZRGLMouseEvent(const wxMouseEvent& event, int keyCode, const CEditMode& editMode);
  CTZRGLMouseEvent(const CTZRGLMouseEvent& other) = default;
  wxEvent* Clone() const override;

  int m_keyCode = 0;
  CEditMode m_editMode;
  // A pick id; a handler that sets it asks for the next event to go to that
  // widget whatever lies under the pointer.
  int m_hoveredId = -1;
  // Not owned; null until the viewport sets it.
  CGLCanvas* m_canvas = nullptr;
};
