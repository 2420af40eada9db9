/*
 * Gives window tests a fresh frame and panel each and takes them down again. Tests add controls to
 * the panel, call Layout() to place them, then send input. These steps end in Yield(), so the
 * windows have reacted before the test goes on.
 */
#include "support/windowtest.h"

#include <wx/app.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "support/gui.h"
#include "support/window.h"

namespace NTZRAppTest {

void CWindowTest::SetUp() {
  if (!EnsureGui()) GTEST_SKIP() << "no display";
  frame = new wxFrame(nullptr, wxID_ANY, "test", wxPoint(20, 20), wxSize(400, 400));
  panel = new wxPanel(frame);
  panel->SetSizer(new wxBoxSizer(wxVERTICAL));
  frame->Show();
  frame->Raise();
  Yield();
}

void CWindowTest::TearDown() {
  if (frame == nullptr) return;
  frame->Destroy();
  Yield();
}

void CWindowTest::Layout() {
  wxSizer* sizer = panel->GetSizer();
  for (wxWindow* child : panel->GetChildren()) {
    // Children that already have a sizer are passed over, so Layout() can be called again after
    // more controls were added.
    if (child->GetContainingSizer() == nullptr) sizer->Add(child, 0, wxALL, 4);
  }
  panel->Layout();
  frame->Layout();
  Yield();
}

void CWindowTest::Yield() {
  // X round trips: pending input arrives over some milliseconds.
  YieldFor(60);
  if (wxTheApp != nullptr) wxTheApp->Yield(true);
}

void CWindowTest::MoveInto(wxWindow& window) {
  const wxRect rect = window.GetScreenRect();
  wxUIActionSimulator mouse;
  mouse.MouseMove(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2));
  Yield();
}

}  // namespace NTZRAppTest
