#pragma once

#include <memory>
#include <string>

#include "feature/CFeature.h"
#include "feature/FeatureIds.h"

class wxListBox;
class wxStaticText;
class wxTextEntryDialog;

// The "Multiple UV Set" panel: lists the document's UV sets (the library's
// "UVSets", the current one named by "CurrentUVSetName"), and makes the set
// chosen in the list current, creates, deletes, copies into the current set
// and renames the current set, each one UV-set request that the library
// undoes as one step. Refusals the panel can see (the last set, the current
// set, an empty name) are boxes titled "Error"; the library refuses names it
// cannot take.
//
// GUI thread.
class CFeatureMultiUVSet : public CFeature {
 public:
  static constexpr int FEATURE_ID = TZRID_CUSTOM_MULTI_UV_SET_FEAT_UI;

  // Registers the five buttons; builds no window.
  CFeatureMultiUVSet();

  // The current set's name with Rename, then the list with the other four
  // buttons.
  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;
  // The buttons, and a double click in the list (Set Current); nothing while
  // the worker or a script is busy.
  void OnCommandEvent(wxCommandEvent& event) override;
  // The holder's title, the name label and the list, rebuilt with nothing
  // selected.
  void OnDataChanged(NTZR::CRef changes) override;

  // The name dialog of Create and Rename: OK and Cancel, an empty default and
  // a filter that takes letters and digits only.
  static std::unique_ptr<wxTextEntryDialog> MakeNameDialog(const wxString& title,
                                                           const wxString& prompt);

  // Null before BuildUI; the windows belong to the toolkit.
  wxListBox* GetList() const { return m_list; }
  wxStaticText* GetNameLabel() const { return m_nameLabel; }

 private:
  // Whether the controls exist (built and not destroyed since).
  bool HasWindows();
  // The entry selected in the list; false with none selected.
  bool GetSelectedSet(std::string& name);
  void SetCurrent();
  void AskNameAndRun(const char* mode, const wxString& title, const wxString& prompt);
  void Delete();
  void Copy();

  wxStaticText* m_nameLabel = nullptr;
  wxListBox* m_list = nullptr;
};
