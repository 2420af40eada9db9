#include "shell/CFrame.h"

CFrame::CFrame() : wxFrame(nullptr, wxID_ANY, " ", wxPoint(50, 50), wxSize(700, 380)) {
  CreateStatusBar();
}
