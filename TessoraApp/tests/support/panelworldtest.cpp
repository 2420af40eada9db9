#include "support/panelworldtest.h"

#include <utility>

#include <wx/frame.h>

#include "feature/CTZRPanel.h"
#include "support/gui.h"
#include "support/window.h"
#include "testsupport/meshfolder.h"

namespace NTZRAppTest {

CPanelWorldTest::CPanelWorldTest(std::string mesh) : m_mesh(std::move(mesh)) {}

void CPanelWorldTest::SetUp() {
  if (!EnsureGui()) GTEST_SKIP() << "needs an X display (run under xvfb-run -a)";
  if (!m_mesh.empty()) TESSORA_REQUIRE_MESH_FOLDER();
  world = std::make_unique<CPanelWorld>();
  if (!m_mesh.empty()) world->Load(m_mesh, true);
}

void CPanelWorldTest::TearDown() {
  if (frame == nullptr) return;
  // The toolkit deletes a destroyed frame in its next event pass, which
  // would otherwise come in the next test, after this world has gone.
  frame->Destroy();
  YieldFor(20);
}

void CPanelWorldTest::BuildInTitledPanel(int panelId, const std::string& caption) {
  frame = new wxFrame(nullptr, wxID_ANY, caption);
  titled = new CTZRPanel(wxVERTICAL, frame, caption, -1, CTZRPanel::STYLE_NO_PIN, 0, 0);
  CFeature& panel = *world->App().GetFeatureToSet(panelId);
  titled->AddWindow(panel.BuildUI(titled, wxID_ANY, 0, wxDefaultSize, ""), 0, 0, 0, 0);
}

}  // namespace NTZRAppTest
