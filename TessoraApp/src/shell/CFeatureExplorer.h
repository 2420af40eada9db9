#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/dataview.h>

#include "feature/CFeature.h"
#include "value/cref.h"

class CApp;
class wxCloseEvent;
class wxFrame;

// One row of the explorer: a value of the tree under its key, mirrored when
// the tree is rebuilt. A node holds a handle to its value, so a value that
// the tree drops before the next rebuild (the reset of "Vars") stays
// readable for the view until then.
struct CExplorerNode {
  // Shown value; null for none. The root shows the application, which the
  // handle cannot share (it is not reference counted) and outlives the tree.
  NTZR::CVal* value = nullptr;
  NTZR::CRef handle;
  std::string name;
  bool isTable = false;
  CExplorerNode* parent = nullptr;
  // The value and "Y" texts as the view was last given them; read once per
  // rebuild, never while the tree is in use elsewhere.
  mutable wxString valueText;
  mutable wxString derivedText;
  mutable bool textsRead = false;
  // Last, so that a node's children go before the node's own fields.
  std::vector<std::unique_ptr<CExplorerNode>> children;
};

// The explorer's data: a mirror of the value tree under the shown value
// with five text columns: name, value text, "Y" for derived values, the
// run-time class and the address. Long arrays show only "(Long list of
// ...)". GUI thread.
class CExplorerTreeModel : public wxDataViewModel {
 public:
  // The tree under shown (not owned; null shows nothing). Empty until the
  // first Rebuild. While isTreeInUse says so (the worker runs a request that
  // may change the tree), the view gets no value texts that it has not read
  // before: reading would race with the writer.
  explicit CExplorerTreeModel(NTZR::CVal* shown, std::function<bool()> isTreeInUse = {});
  ~CExplorerTreeModel() override;

  // Mirrors the tree again and tells the view to forget every item. Only
  // reads: no value is computed and no version stamp moves.
  void Rebuild();
  // Appends a node for every entry of the node's table, recursively.
  void AddChildNodes(CExplorerNode& node);

  // The text of a cell, read now.
  static wxString GetCellText(const CExplorerNode& node, unsigned column);
  // Null before the first rebuild.
  const CExplorerNode* GetRoot() const { return m_root.get(); }

  unsigned GetColumnCount() const override { return 5; }
  wxString GetColumnType(unsigned) const override { return "string"; }
  void GetValue(wxVariant& variant, const wxDataViewItem& item, unsigned column) const override;
  // Cells are read-only.
  bool SetValue(const wxVariant&, const wxDataViewItem&, unsigned) override { return true; }
  wxDataViewItem GetParent(const wxDataViewItem& item) const override;
  bool IsContainer(const wxDataViewItem& item) const override;
  bool HasContainerColumns(const wxDataViewItem&) const override { return true; }
  unsigned GetChildren(const wxDataViewItem& item, wxDataViewItemArray& children) const override;

 private:
  NTZR::CVal* m_shown = nullptr;
  std::function<bool()> m_isTreeInUse;
  std::unique_ptr<CExplorerNode> m_root;
};

// The "Explorer" debugging window: the application's whole value tree as an
// expandable list, rebuilt at every worker result while shown. Its frame is
// shown and hidden by "Vars.UI.Display.DialogExplorerShown"; the close box
// clears that value rather than destroying the frame.
//
// The feature is owned by the feature tree and the frame by the toolkit
// (destroyed with its parent): the feature forgets the frame then. GUI
// thread.
class CFeatureExplorer : public CFeature {
 public:
  // With a parent, builds the hidden frame (id: its window id) and a first
  // tree; without one the explorer has no window.
  CFeatureExplorer(CApp& app, wxWindow* parent, int id);
  ~CFeatureExplorer() override;

  // Rebuilds the tree and repaints; the feature tree's walk already skipped
  // it while hidden (but for the one update after hiding).
  void OnDataChanged(NTZR::CRef changes) override;
  void OnClose(wxCloseEvent& event);

  wxFrame* GetFrame() const { return m_frame; }
  wxDataViewCtrl* GetView() const { return m_view; }
  CExplorerTreeModel* GetModel() const { return m_model; }

 private:
  void BuildFrame(wxWindow* parent, int id);
  void OnFrameDestroyed(wxWindowDestroyEvent& event);

  CApp& m_app;
  wxFrame* m_frame = nullptr;
  wxDataViewCtrl* m_view = nullptr;
  // Owned by the view (freed with it).
  CExplorerTreeModel* m_model = nullptr;
};
