// The application's side of the two viewports: which one the panels' pick
// queries go to, and the viewport work of the idle pass, of worker results
// and of a new user texture. GUI thread only.
#include "feature/FeatureIds.h"
#include "shell/CApp.h"
#include "shell/CAppViewport.h"

namespace {

}  // namespace

CAppViewport* CApp::FindViewport(int id) const {
  const auto found = GetChildren().find(id);
  return found == GetChildren().end() ? nullptr : dynamic_cast<CAppViewport*>(found->second);
}

int CApp::UnderMouse(int elementMode, int firstPass, int lastPass) {
  for (const int id : {TZRID_CUSTOM_CANVASRIGHT, TZRID_CUSTOM_CANVASLEFT}) {
    CAppViewport* viewport = FindViewport(id);
    if (viewport != nullptr && viewport->IsActive()) {
      return viewport->UnderMouse(elementMode, firstPass, lastPass);
    }
  }
  return -1;
}

void CApp::DeliverHeldViewportEvents() {
  for (const int id : {TZRID_CUSTOM_CANVASLEFT, TZRID_CUSTOM_CANVASRIGHT}) {
    if (CAppViewport* viewport = FindViewport(id)) viewport->DeliverHeldEvents();
  }
}

void CApp::FrameResultBoxes(const NTZR::CVal& result) {
  for (const auto& [key, id] :
       {std::pair{"BBox3D", TZRID_CUSTOM_CANVASLEFT}, {"BBoxUV", TZRID_CUSTOM_CANVASRIGHT}}) {
    CAppViewport* viewport = FindViewport(id);
    if (viewport != nullptr && result.Exists(key)) {
      viewport->FrameBox(result.GetBox3dByPath(key));
    }
  }
  CAppViewport* uv = FindViewport(TZRID_CUSTOM_CANVASRIGHT);
  if (uv != nullptr && result.Exists("FrameUV")) {
    uv->FrameResult(result.GetBox3dByPath("FrameUV"), result.GetDoubleByPath("FrameUVSince"));
  }
}

void CApp::ShowNewUserTexture() {
  for (const int id : {TZRID_CUSTOM_CANVASLEFT, TZRID_CUSTOM_CANVASRIGHT}) {
    if (CAppViewport* viewport = FindViewport(id)) viewport->ShowNewUserTexture();
  }
}
