/*
 * Walks a sizer's items recursively to move their windows to a new parent, and adds spacers that
 * follow a box sizer's direction.
 */
#include "feature/SizerHelpers.h"

#include <wx/sizer.h>
#include <wx/window.h>

void ReparentSizerWindows(wxSizer* sizer, wxWindow* container) {
  for (wxSizerItem* item : sizer->GetChildren()) {
    if (item->IsWindow()) {
      item->GetWindow()->Reparent(container);
    } else if (item->IsSizer()) {
      ReparentSizerWindows(item->GetSizer(), container);
    }
  }
}

void AddSpacerAlong(wxBoxSizer* sizer, int size) {
  if (sizer->GetOrientation() == wxVERTICAL) {
    sizer->Add(0, size);
  } else {
    sizer->Add(size, 0);
  }
}
