#pragma once

#include <cstddef>
#include <vector>

#include <wx/string.h>

class wxObject;
class wxTextEntryBase;

// Undo and redo of the typing in the text field that has the keyboard focus.
// GTK's text fields keep no history of their own, and the application takes
// their Ctrl-Z and Ctrl-Shift-Z away from the menu accelerators, so it
// carries them out from here: every text change of the field while it has the
// focus is one step. The history starts anew each time a field gets the
// focus.
//
// GUI thread only.
class CTextEntryHistory {
 public:
  // The field got the focus: its text is the first state.
  void Start(wxTextEntryBase& entry);
  // The field lost the focus; the history is dropped.
  void Stop();
  // A text-change event of source: recorded when source is the field and the
  // change is not one of Undo or Redo.
  void Record(wxObject* source);
  // The previous (next) state back into the field; false when there is none.
  bool Undo();
  bool Redo();

 private:
  void Apply(std::size_t state);

  wxTextEntryBase* m_entry = nullptr;
  std::vector<wxString> m_states;
  std::size_t m_current = 0;
  bool m_applying = false;
};
