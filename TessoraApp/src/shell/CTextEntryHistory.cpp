/*
 * Keeps whole copies of one field's text in a list with an index to the current one. Text events
 * append through Record, while Undo and Redo move the index and write that copy back. Start must
 * come first: it stores one state, so the index is valid whenever an entry is set.
 */
#include "shell/CTextEntryHistory.h"

#include <wx/textentry.h>

void CTextEntryHistory::Start(wxTextEntryBase& entry) {
  m_entry = &entry;
  m_states.assign(1, entry.GetValue());
  m_current = 0;
}

void CTextEntryHistory::Stop() {
  m_entry = nullptr;
  m_states.clear();
  m_current = 0;
}

void CTextEntryHistory::Record(wxObject* source) {
  if (m_entry == nullptr || m_applying || dynamic_cast<wxTextEntryBase*>(source) != m_entry) {
    return;
  }
  const wxString value = m_entry->GetValue();
  if (value == m_states[m_current]) return;
  // A change after an undo replaces the undone states.
  m_states.resize(m_current + 1);
  // With a, ab, abc undone to ab, typing x leaves a, ab, abx.
  m_states.push_back(value);
  m_current = m_states.size() - 1;
}

bool CTextEntryHistory::Undo() {
  if (m_entry == nullptr || m_current == 0) return false;
  Apply(m_current - 1);
  return true;
}

bool CTextEntryHistory::Redo() {
  if (m_entry == nullptr || m_current + 1 >= m_states.size()) return false;
  Apply(m_current + 1);
  return true;
}

void CTextEntryHistory::Apply(std::size_t state) {
  m_current = state;
  // SetValue, not ChangeValue: whoever listens to the field hears the change.
  m_applying = true;
  // This raises a text event that reaches Record, which m_applying makes it ignore.
  m_entry->SetValue(m_states[state]);
  m_entry->SetInsertionPointEnd();
  m_applying = false;
}
