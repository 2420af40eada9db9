/*
 * Walks the sizer tree recursively and changes only the windows' parent; the sizers and their
 * items stay put.
 */
#include "feature/CTZRSizerReparent.h"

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
