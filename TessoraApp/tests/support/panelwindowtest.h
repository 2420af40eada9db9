#pragma once

#include <initializer_list>
#include <memory>
#include <string>

#include <wx/gdicmn.h>

#include "support/panelworld.h"
#include "support/windowtest.h"

namespace NTZRAppTest {

// Panels of the program's registry built into the shown frame of a
// CWindowTest over a CPanelWorld, on the shared mesh given or on the
// document of a new session, and clicked with the real pointer. A fixture
// that adds to SetUp calls this one first and returns when it skipped.
class CPanelWindowTest : public CWindowTest {
 public:
  // Exclusive for the suites named "...ExclusiveTest", which move the
  // pointer or press keys (see TESSORA_REQUIRE_EXCLUSIVE_DISPLAY).
  enum class EDisplay { Shared, Exclusive };

 protected:
  // mesh: the shared mesh loaded with its UV coordinates, needing the mesh
  // folder; empty for the document of a new session.
  explicit CPanelWindowTest(EDisplay display = EDisplay::Shared, std::string mesh = "");

  void SetUp() override;
  // The frame goes first: its windows call into the world's features.
  void TearDown() override;

  // Builds the panel's windows into the frame's panel; their top window.
  wxWindow* BuildPanel(int panelId);
  // Builds the panels in order, then sizes the frame and lays it out.
  void BuildPanels(std::initializer_list<int> panelIds, const wxSize& frameSize);
  // The windows follow the values, as after every request.
  void Refresh();
  // The panels first take the document's new data, as the idle pass after
  // a request has them do, then the windows follow.
  void RefreshWithData();
  // The first window of the panel's child.
  wxWindow& Window(int panelId, int id);
  // Clicks the point of the window (client coordinates) with the real
  // pointer, then collects the worker's result. Forgets the commands issued
  // and the boxes shown before.
  void ClickAt(wxWindow& window, const wxPoint& point);
  // The same at the window's centre.
  void Click(wxWindow& window);

  std::unique_ptr<CPanelWorld> world;

 private:
  EDisplay m_display;
  std::string m_mesh;
};

}  // namespace NTZRAppTest
