#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "feature/CFeature.h"
#include "feature/CMachine.h"
#include "feature/CTZRGLMouseEvent.h"
#include "feature/CTZRGLWidget.h"
#include "mesh/csubmeshgroup.h"
#include "value/cbox2d.h"
#include "value/cbox3d.h"

class wxMouseEvent;
class wxWindow;

// The "Island Groups" panel: it makes groups of the selected islands, hands
// islands back to their groups' parents, selects all or no groups, and
// stacks similar islands into stacked groups. It also owns the group overlay
// of the UV view: one GL widget per group (box, island outlines, a name
// label, a " X " label, an "islands" label and a ratio label that is the
// resize handle), rebuilt after every worker result, whose clicks and drags
// run through the panel's mouse state machine and become select commands
// and undoable changes of the group box.
//
// Pick ids of the overlay: entry i (i >= 1) of the group list answers for
// FIRST_PICK_ID + 4 i + part, part 0 the name label, 1 the ratio label, 2
// the "islands" label and 3 the " X " label.
//
// Runs on the GUI thread, except StackSimilar, which runs on an action
// thread and reaches the library only through ExecuteCommandAndWait.
class CFeatureIslandGroups : public CFeature {
 public:
  static constexpr int FIRST_PICK_ID = 4184304;
  static constexpr int PART_NAME = 0;
  static constexpr int PART_RATIO = 1;
  static constexpr int PART_ISLANDS = 2;
  static constexpr int PART_CLOSE = 3;

  // Runs a command series off the GUI thread (the stack command's).
  using SeriesStarter = std::function<void(std::function<void()> series)>;

  // Registers the panel's commands and builds its machine; with a parent
  // window, builds its controls at once.
  explicit CFeatureIslandGroups(wxWindow* parent = nullptr, int flags = 0);
  ~CFeatureIslandGroups() override;

  // The "Edit", "Select", "Display" and "Similar Islands" boxes.
  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;
  // The buttons' actions; events never climb further.
  void OnCommandEvent(wxCommandEvent& event) override;
  // Rebuilds the overlay; the result is not read.
  void OnDataChanged(NTZR::CRef changes) override;

  // ---- Overlay ---------------------------------------------------------------------

  // One group of the group list: entry 0 is "RootGroup" itself.
  struct SGroupEntry {
    NTZR::CRef group;
    std::string name;
    std::string path;
  };
  // The groups below the document's "RootGroup", depth first, a group before
  // its children; empty without a document group tree.
  static std::vector<SGroupEntry> CollectGroupList();

  // The hue (in turns) of a group's base colour, from the byte sum of its
  // name: ((sum x 5) mod 36) / 36.
  static double GetGroupHue(const std::string& name);
  // The base colour of a group: hue, saturation 0.35, value 0.65 + 0.25 hue.
  static CTZRGLWidget::RGBA GetGroupColour(const std::string& name);
  // The name label's text of a tile at column u, row v for the preference
  // "Prefs.Viewport.TileIDDisplay".
  static std::string GetTileLabel(int u, int v, const std::string& tileIdDisplay);
  // The box a resize drag asks for: the press box with its upper right
  // corner moved by (du, dv), never past the lower left corner, so the box
  // is never turned inside out.
  static NTZR::CBox3D ResizeBox(const NTZR::CBox3D& pressBox, double du, double dv);

  // The widget of group entry i (i >= 1): box, outlines, labels.
  CTZRGLWidgetPtr DrawGroups(const SGroupEntry& entry, int index, const NTZR::CVal& root);
  // Every group widget's mouse handler: runs the event through the machine
  // and keeps the mouse on the widget while a gesture lasts.
  void OnMouse(wxMouseEvent& event);
  // Command 38 on the event's group: mode 0 select alone, 1 add, 2 remove.
  void SelectGroup(CTZRGLMouseEvent& event, int mode);
  // Command 38 on the islands of the event's group, by the same modes.
  void SelectGroupContent(CTZRGLMouseEvent& event, int mode);
  // Step 0 the press, 1 a move, 2 the release: one undoable change of the
  // group's box that the later steps update, echoed once at the release.
  void ResizeGroupBox(CTZRGLMouseEvent& event, int step);

  // ---- Commands --------------------------------------------------------------------

  // The selected visible islands in island mode; nothing in other modes.
  static std::vector<int> GetSelectedIslandList();
  // The series of the stack command: finds the classes of similar islands
  // and makes one stacked group of each class of two or more. Action thread.
  void StackSimilar();

  CMachine<CTZRGLMouseEvent> m_machine;
  // The pointer position and the group's box when a resize began.
  int m_pressX = 0;
  int m_pressY = 0;
  NTZR::CBox3D m_pressBox;
  // How the stack series is run: on an action thread.
  SeriesStarter m_startSeries;

 private:
  void AddCommands();
  void BuildMachine();
  // The group entry an overlay event names; null when the id is not a
  // current group's.
  static const SGroupEntry* FindEventGroup(const std::vector<SGroupEntry>& groups,
                                           const wxMouseEvent& event);
  void RunCommand(int id, const NTZR::CVal& parameters, bool echo);
};
