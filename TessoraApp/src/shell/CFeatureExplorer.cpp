/*
 * Shows the application's value tree as rows of a wxDataViewCtrl. Rebuild copies the shape of the
 * tree into nodes, and the view then asks the model for parents, children and cell texts by item,
 * an item's id being a pointer to its node. Value texts are not made with the nodes but at the
 * first request for a row, and stay in the node until the next rebuild. The feature builds the
 * frame, hands the model over to the view, rebuilds it when data changes and forgets all three
 * pointers once the toolkit destroys the frame.
 */
#include "shell/CFeatureExplorer.h"

#include <exception>
#include <sstream>
#include <typeinfo>

#include <wx/frame.h>
#include <wx/sizer.h>

#include "feature/CAppHost.h"
#include "feature/CTZRStaticBoxSizer.h"
#include "shell/CApp.h"
#include "value/ctable.h"

namespace {

using NTZR::CVal;

// Past these sizes an array shows only its kind: turning a mesh's arrays
// into text at every repaint would stall the window.
constexpr std::size_t kMaxListedNumbers = 100;
// The limit itself is still listed: 20 strings appear as text, 21 show their kind.
constexpr std::size_t kMaxListedStrings = 20;

const wxSize kFrameSize(600, 300);
const wxSize kInitialSize(600, 600);

struct SColumn {
  const char* title;
  int width;
};
// The position in this array is the model's column number. A column added here also needs a case
// in GetCellText and a higher GetColumnCount.
const SColumn kColumns[] = {
    {"Name", 300}, {"Value", 300}, {"DG", 30}, {"C++ Type", 100}, {"Adress", 100}};

// The long-list text of an array value too long to show, else null.
const char* LongListText(const CVal& value) {
  // The size alone decides, so no text is built for a long array: 100 ints return null and are
  // listed, 101 return the long text.
  switch (value.GetType()) {
    case CVal::TYPE_INTS:
      return value.GetInts().size() > kMaxListedNumbers ? "(Long list of ints)" : nullptr;
    case CVal::TYPE_FLOATS:
      return value.GetFloats().size() > kMaxListedNumbers ? "(Long list of floats)" : nullptr;
    case CVal::TYPE_DOUBLES:
      return value.GetDoublesConstRef().size() > kMaxListedNumbers ? "(Long list of doubles)"
                                                                   : nullptr;
    case CVal::TYPE_STRINGS:
      return value.GetStrings().size() > kMaxListedStrings ? "(Long list of strings)" : nullptr;
    default:
      return nullptr;
  }
}

wxString GetValueText(const CVal* value) {
  if (value == nullptr) return "?";
  // A table's cell stays empty because its entries appear as rows below it.
  if (value->IsTable()) return wxString();
  // A derived value whose computation fails must not break the repaint.
  try {
    if (const char* longList = LongListText(*value)) return longList;
    return wxString::FromUTF8(value->ToString());
  } catch (const std::exception& failure) {
    return wxString::FromUTF8(failure.what());
  }
}

// An invalid item has a null id and so gives a null node. The model reads that as the unseen root
// above the "App" row.
CExplorerNode* NodeOf(const wxDataViewItem& item) {
  return static_cast<CExplorerNode*>(item.GetID());
}

// The item stores a plain void pointer, so const has to go here. A null node gives the invalid
// item, which is how GetParent says that a row is at the top level.
wxDataViewItem ItemOf(const CExplorerNode* node) {
  return wxDataViewItem(const_cast<CExplorerNode*>(node));
}

}  // namespace

// ---- Model -----------------------------------------------------------------------

CExplorerTreeModel::CExplorerTreeModel(NTZR::CVal* shown, std::function<bool()> isTreeInUse)
    : m_shown(shown), m_isTreeInUse(std::move(isTreeInUse)) {}

CExplorerTreeModel::~CExplorerTreeModel() = default;

void CExplorerTreeModel::Rebuild() {
  auto root = std::make_unique<CExplorerNode>();
  root->value = m_shown;
  root->name = "App";
  root->isTable = m_shown != nullptr && m_shown->IsTable();
  AddChildNodes(*root);
  // The old nodes stay until the view has forgotten its items.
  std::unique_ptr<CExplorerNode> old = std::move(m_root);
  m_root = std::move(root);
  // Must follow the swap: the view may ask for the children again at once and has to get the new
  // nodes then.
  Cleared();
}

// Works depth first: a child gets its whole subtree before it joins the list. Moving the
// unique_ptr does not move the node, so the parent pointers held by the grandchildren stay valid.
void CExplorerTreeModel::AddChildNodes(CExplorerNode& node) {
  if (node.value == nullptr || !node.value->IsTable()) return;
  // Read as it stands, since a rebuild must not compute any value.
  const NTZR::CTable& table = node.value->GetTableNoRefresh();
  node.children.reserve(table.Size());
  for (std::size_t i = 0; i < table.Size(); ++i) {
    const NTZR::CTable::CEntry& entry = table.GetEntry(i);
    auto child = std::make_unique<CExplorerNode>();
    child->handle = entry.value;
    child->value = entry.value.Get();
    child->name = entry.key;
    child->isTable = child->value != nullptr && child->value->IsTable();
    child->parent = &node;
    AddChildNodes(*child);
    node.children.push_back(std::move(child));
  }
}

// For a null value the name still shows, the value cell gives "?" and the other columns stay
// empty.
wxString CExplorerTreeModel::GetCellText(const CExplorerNode& node, unsigned column) {
  const CVal* value = node.value;
  switch (column) {
    case 0:
      return wxString::FromUTF8(node.name);
    case 1:
      return GetValueText(value);
    case 2:
      return value != nullptr && !value->IsTable() && value->NeedsCompute() ? "Y" : "";
    case 3:
      return value != nullptr ? wxString::FromUTF8(CVal::ClassName(typeid(*value))) : wxString();
    case 4: {
      if (value == nullptr) return wxString();
      std::ostringstream address;
      address << static_cast<const void*>(value);
      return wxString::FromUTF8(address.str());
    }
    default:
      return wxString();
  }
}

void CExplorerTreeModel::GetValue(wxVariant& variant, const wxDataViewItem& item,
                                  unsigned column) const {
  const CExplorerNode* node = NodeOf(item);
  if (node == nullptr) {
    variant = wxString();
    return;
  }
  // The name is the node's own copy, and class and address belong to an object the node can reach,
  // so these are made anew at each request. The other two depend on the value's state and go
  // through the kept texts.
  if (column != 1 && column != 2) {
    variant = GetCellText(*node, column);
    return;
  }
  // While the tree is in use, a row not read before shows empty texts and textsRead stays false,
  // so a later repaint reads it. One flag serves both texts because they are read together.
  if (!node->textsRead && !(m_isTreeInUse && m_isTreeInUse())) {
    node->valueText = GetCellText(*node, 1);
    node->derivedText = GetCellText(*node, 2);
    node->textsRead = true;
  }
  variant = column == 1 ? node->valueText : node->derivedText;
}

wxDataViewItem CExplorerTreeModel::GetParent(const wxDataViewItem& item) const {
  const CExplorerNode* node = NodeOf(item);
  return node != nullptr ? ItemOf(node->parent) : wxDataViewItem();
}

bool CExplorerTreeModel::IsContainer(const wxDataViewItem& item) const {
  const CExplorerNode* node = NodeOf(item);
  // The invalid item counts as a container since it holds the "App" row. An empty table is one
  // too.
  return node == nullptr || node->isTable;
}

unsigned CExplorerTreeModel::GetChildren(const wxDataViewItem& item,
                                         wxDataViewItemArray& children) const {
  const CExplorerNode* node = NodeOf(item);
  if (node == nullptr) {
    if (!m_root) return 0;
    children.Add(ItemOf(m_root.get()));
    return 1;
  }
  for (const auto& child : node->children) children.Add(ItemOf(child.get()));
  return static_cast<unsigned>(node->children.size());
}

// ---- Feature ---------------------------------------------------------------------

CFeatureExplorer::CFeatureExplorer(CApp& app, wxWindow* parent, int id) : m_app(app) {
  m_longName = "Explorer (Debug)";
  m_help = m_longName;
  // Without a parent the frame, view and model stay null, and OnDataChanged then returns at once.
  if (parent != nullptr) BuildFrame(parent, id);
}

// The frame can outlive the feature, so its handlers must not keep pointing here. A null frame
// means that it was never built or is already gone.
CFeatureExplorer::~CFeatureExplorer() {
  if (m_frame == nullptr) return;
  m_frame->Unbind(wxEVT_CLOSE_WINDOW, &CFeatureExplorer::OnClose, this);
  m_frame->Unbind(wxEVT_DESTROY, &CFeatureExplorer::OnFrameDestroyed, this);
}

void CFeatureExplorer::BuildFrame(wxWindow* parent, int id) {
  m_frame = new wxFrame(
      parent, id, "Explorer", wxDefaultPosition, kFrameSize,
      wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxRESIZE_BORDER | wxFRAME_FLOAT_ON_PARENT, "frame");
  RecordWindow(m_frame);
  m_frame->Bind(wxEVT_CLOSE_WINDOW, &CFeatureExplorer::OnClose, this);
  m_frame->Bind(wxEVT_DESTROY, &CFeatureExplorer::OnFrameDestroyed, this);

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* box = new CTZRStaticBoxSizer(wxHORIZONTAL, m_frame, "Explorer", 1, 0);
  m_view = new wxDataViewCtrl(box, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "dataviewCtrl");
  box->AddWindow(m_view, 1, wxEXPAND | wxALL, 5);
  sizer->Add(box, 1, wxEXPAND | wxALL, 5);

  m_model = new CExplorerTreeModel(&m_app, [this] { return m_app.IsWorkerBusy(); });
  // Filled before the view is attached, so that the view finds the "App" row at its first request.
  m_model->Rebuild();
  m_view->AssociateModel(m_model);
  // From here the view owns the model.
  m_model->DecRef();
  for (unsigned column = 0; column < std::size(kColumns); ++column) {
    m_view->AppendTextColumn(kColumns[column].title, column, wxDATAVIEW_CELL_INERT,
                             kColumns[column].width, wxALIGN_LEFT,
                             wxDATAVIEW_COL_RESIZABLE | wxDATAVIEW_COL_SORTABLE);
  }

  m_frame->SetSizer(sizer);
  sizer->Fit(m_frame);
  m_frame->Refresh();
  m_frame->SetInitialSize(kInitialSize);
}

void CFeatureExplorer::OnFrameDestroyed(wxWindowDestroyEvent& event) {
  event.Skip();
  // Destroy events of child windows travel up to the frame as well; acting on one of them would
  // drop the pointers while the frame still lives.
  if (event.GetEventObject() != m_frame) return;
  // Cleared together, because OnDataChanged tests the model alone before it uses the view.
  m_frame = nullptr;
  m_view = nullptr;
  m_model = nullptr;
}

void CFeatureExplorer::OnDataChanged(NTZR::CRef) {
  if (m_model == nullptr) return;
  m_model->Rebuild();
  m_view->Refresh(true);
}

void CFeatureExplorer::OnClose(wxCloseEvent&) {
  // Neither vetoed nor passed on: the value hides the frame at the next
  // refresh and the toggle shows the same frame again.
  m_app.ExecuteCommand(TZRID_CMD_SET,
                       *MakeDataTreeChangeParam("Vars.UI.Display.DialogExplorerShown",
                                                NTZR::NewVal(false), false, false),
                       true, 0, false);
}
