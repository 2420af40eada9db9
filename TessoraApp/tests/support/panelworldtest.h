#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/panelworld.h"

class CTZRPanel;
class wxFrame;

namespace NTZRAppTest {

// A logic test of panels over a CPanelWorld: skips without a display (the
// panels are windows' features even when no window is built), then makes
// the world on the shared mesh given, or on the document of a new session.
// A fixture that adds to SetUp calls this one first and returns when it
// skipped.
class CPanelWorldTest : public testing::Test {
 protected:
  // mesh: the shared mesh loaded with its UV coordinates, needing the mesh
  // folder; empty for the document of a new session.
  explicit CPanelWorldTest(std::string mesh = "");

  void SetUp() override;
  void TearDown() override;

  // Builds the panel's windows in a titled panel of a new frame, as the main
  // frame builds its panels.
  void BuildInTitledPanel(int panelId, const std::string& caption);

  std::unique_ptr<CPanelWorld> world;
  // The frame of the test's windows, when it builds some: destroyed in
  // TearDown, before the world whose features its windows call.
  wxFrame* frame = nullptr;
  CTZRPanel* titled = nullptr;

 private:
  std::string m_mesh;
};

}  // namespace NTZRAppTest
