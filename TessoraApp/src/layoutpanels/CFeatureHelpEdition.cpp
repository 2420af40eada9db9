#include "layoutpanels/CFeatureHelpEdition.h"

#include <string>
#include <vector>

#include <wx/grid.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "feature/CEditMode.h"
#include "feature/CTZRStaticBoxSizer.h"
#include "feature/FeatureIds.h"
#include "shell/CApp.h"
#include "shell/CAppVars.h"
#include "shell/CMouseBindingTable.h"

namespace {

// Room the tip's height estimate adds to the text's own height, per line.
constexpr int kTipLineMargin = 8;

}  // namespace

CFeatureHelpEdition::CFeatureHelpEdition()
    : m_editModeStamps(std::make_unique<NTZR::CVersionTree>(1)) {
  m_longName = "Fast Help On Mouse Interaction";
  m_help = "A tip for the current tool and what each mouse button does with it.";
}

CFeatureHelpEdition::~CFeatureHelpEdition() = default;

wxWindow* CFeatureHelpEdition::BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                                       const wxString& name) {
  wxWindow* window = CFeature::BuildUI(parent, id, mode, size, name);
  auto* column = new wxBoxSizer(wxVERTICAL);

  auto* tips = new CTZRStaticBoxSizer(wxVERTICAL, window, "Tip(s)", m_boxBorder, 0);
  // The tip keeps the width the layout gives it (the toolkit would widen it
  // to one line of its text) and wraps within it.
  m_tip = new wxStaticText(tips, kTipId, "Long Text", wxDefaultPosition, wxDefaultSize,
                           wxST_NO_AUTORESIZE, "staticText");
  tips->AddWindow(m_tip.get(), 0, wxEXPAND, 0);
  column->Add(tips, 0, wxEXPAND);
  column->AddSpacer(2);

  auto* bindings = new CTZRStaticBoxSizer(wxVERTICAL, window, "Mouse Interaction", m_boxBorder, 0);
  CFeature& app = GetAppHost().GetAppFeature();
  bindings->AddWindow(
      app.NewButton(bindings, TZRID_SHOW_KEYBOARD_MOUSE_CUSTOMIZER_UI, "Configure Interaction..."),
      0, wxEXPAND, 0);
  m_table = new wxGrid(bindings, kTableId, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS, "grid");
  m_table->CreateGrid(0, 2);
  m_table->SetRowLabelSize(0);
  m_table->SetColLabelSize(0);
  // The table only shows text.
  m_table->EnableEditing(false);
  m_table->EnableDragGridSize(false);
  // The table is sized to its rows, so it never scrolls; and where the
  // column squeezes it, a GTK scrollbar below its minimum length would
  // complain at every layout.
  m_table->ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_NEVER);
  bindings->AddWindow(m_table.get(), 0, wxEXPAND, 0);
  column->Add(bindings, 0, wxEXPAND);

  window->SetSizer(column);
  window->Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent&) {});
  return window;
}

void CFeatureHelpEdition::OnDataChanged(NTZR::CRef) {
  if (!m_tip || !m_table) return;
  std::unique_ptr<NTZR::CVersionTree> stamps =
      GetHostApp().GetVars().GetNode("EditMode")->BuildVersionTree();
  if (*stamps == *m_editModeStamps) return;
  m_editModeStamps = std::move(stamps);
  ++m_rebuildCount;
  FillTip();
  FillTable();
  if (!m_windows.empty()) m_windows.front()->Layout();
}

void CFeatureHelpEdition::FillTip() {
  const int clientWidth = m_tip->GetClientSize().GetWidth();
  const wxString text = wxString::FromUTF8(GetHostApp().GetEditMode().GetStatusHelpText() + "\n");
  m_tip->SetLabel(text);
  // Before the panel is laid out, and while it is collapsed, the tip has no
  // width to wrap in: the height estimate would divide by zero.
  if (clientWidth <= 0) return;
  const wxSize extent = m_tip->GetTextExtent(text);
  m_tip->Wrap(clientWidth);
  const int height = (extent.GetHeight() + kTipLineMargin) * extent.GetWidth() / clientWidth;
  m_tip->SetMinSize(wxSize(m_tip->GetSize().GetWidth(), height));
}

void CFeatureHelpEdition::FillTable() {
  CApp& app = GetHostApp();
  const std::vector<std::string> pairs =
      app.GetMouseBindingTable().ListBindingsForTool(app.GetEditMode().GetToolMode());
  wxGrid& table = *m_table;
  table.BeginBatch();
  if (table.GetNumberRows() > 0) table.DeleteRows(0, table.GetNumberRows());
  const int rows = static_cast<int>(pairs.size() / 2);
  if (rows > 0) table.AppendRows(rows);
  for (int row = 0; row < rows; ++row) {
    table.SetCellValue(row, 0, wxString::FromUTF8(pairs[2 * row]));
    table.SetCellValue(row, 1, wxString::FromUTF8(pairs[2 * row + 1]));
  }
  table.EndBatch();
  table.AutoSize();
  table.SetClientSize(table.GetBestSize());
}
