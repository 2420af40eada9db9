/*
 * Copies a toolkit mouse event with its viewport state; Clone keeps the added fields too.
 */
#include "feature/CTZRGLMouseEvent.h"

CTZRGLMouseEvent::CTZRGLMouseEvent(const wxMouseEvent& event, int keyCode,
                                   const CEditMode& editMode)
    : wxMouseEvent(event), m_keyCode(keyCode), m_editMode(editMode) {}

wxEvent* CTZRGLMouseEvent::Clone() const { return new CTZRGLMouseEvent(*this); }
