#pragma once

#include <memory>

#include <wx/weakref.h>

#include "feature/CFeature.h"
#include "feature/FeatureIds.h"
#include "value/cversion.h"

class wxGrid;
class wxStaticText;

// The "Fast Help On Mouse Interaction" side panel: a tip for the current
// tool and element mode, and the table of the mouse and key bindings that
// work in the current tool mode (binding text, operation name), with a
// button that opens the keyboard and mouse customizer. It rebuilds only when
// the edit mode changed since its last rebuild.
//
// GUI thread.
class CFeatureHelpEdition : public CFeature {
 public:
  static constexpr int FEATURE_ID = TZRID_CUSTOM_HELP_EDITION_UI;
  // Window ids of the tip and the table.
  static constexpr int kTipId = 43;
  static constexpr int kTableId = 42;

  CFeatureHelpEdition();
  ~CFeatureHelpEdition() override;

  // Fills the tip and the table when the edit mode changed since the last
  // rebuild (nothing before BuildUI).
  void OnDataChanged(NTZR::CRef changes) override;
  // The "Tip(s)" frame, then the "Mouse Interaction" frame with the
  // customizer's toggle and the bindings table.
  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;

  // How many times the tip and the table were rebuilt.
  unsigned GetRebuildCount() const { return m_rebuildCount; }
  wxStaticText* GetTip() const { return m_tip.get(); }
  wxGrid* GetTable() const { return m_table.get(); }

 private:
  void FillTip();
  void FillTable();

  // Null once the toolkit destroyed them with their parent.
  wxWeakRef<wxStaticText> m_tip;
  wxWeakRef<wxGrid> m_table;
  // The version stamps of "Vars.EditMode" at the last rebuild; a lone stamp
  // 1 before the first, which no edit mode's snapshot equals.
  std::unique_ptr<NTZR::CVersionTree> m_editModeStamps;
  unsigned m_rebuildCount = 0;
};
