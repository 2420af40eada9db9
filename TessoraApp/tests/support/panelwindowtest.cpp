/*
 * Builds feature panels into a shown test frame and works them with clicks. The world supplies the
 * features, the base fixture the windows, and BuildPanel joins the two. ClickAt waits for the
 * worker and yields before it returns, so a test can look at the issued commands, boxes and
 * windows straight after it.
 */
#include "support/panelwindowtest.h"

#include <utility>

#include <wx/frame.h>

#include "support/window.h"
#include "testsupport/meshfolder.h"
#include "value/cval.h"

namespace NTZRAppTest {

CPanelWindowTest::CPanelWindowTest(EDisplay display, std::string mesh)
    : m_display(display), m_mesh(std::move(mesh)) {}

void CPanelWindowTest::SetUp() {
  if (m_display == EDisplay::Exclusive) {
    TESSORA_REQUIRE_EXCLUSIVE_DISPLAY();
  }
  if (!m_mesh.empty()) TESSORA_REQUIRE_MESH_FOLDER();
  CWindowTest::SetUp();
  // Without a frame the world stays null, so the other methods must not be called then.
  if (frame == nullptr) return;
  world = std::make_unique<CPanelWorld>();
  if (!m_mesh.empty()) world->Load(m_mesh, true);
}

void CPanelWindowTest::TearDown() {
  CWindowTest::TearDown();
  world.reset();
}

wxWindow* CPanelWindowTest::BuildPanel(int panelId) {
  return world->App().GetFeatureToSet(panelId)->BuildUI(panel, panelId, 0, wxDefaultSize, "");
}

void CPanelWindowTest::BuildPanels(std::initializer_list<int> panelIds, const wxSize& frameSize) {
  for (const int id : panelIds) BuildPanel(id);
  frame->SetSize(frameSize);
  Layout();
}

void CPanelWindowTest::Refresh() {
  world->App().UpdateUIRecursive();
  Yield();
}

void CPanelWindowTest::RefreshWithData() {
  world->App().UpdateDataRecursive(NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE));
  Refresh();
}

wxWindow& CPanelWindowTest::Window(int panelId, int id) {
  // The panel must have been built first: at(0) throws while the child has no window.
  return *world->App().GetFeatureToSet(panelId)->GetFeatureToSet(id)->m_windows.at(0);
}

void CPanelWindowTest::ClickAt(wxWindow& window, const wxPoint& point) {
  world->App().issued.clear();
  world->App().boxes.clear();
  NTZRAppTest::ClickAt(window, point);
  world->World().CollectUntilReady();
  Yield();
}

void CPanelWindowTest::Click(wxWindow& window) {
  // The halves are whole numbers: a client area of 101 x 20 is clicked at (50, 10).
  ClickAt(window, wxPoint(window.GetClientSize().x / 2, window.GetClientSize().y / 2));
}

}  // namespace NTZRAppTest
