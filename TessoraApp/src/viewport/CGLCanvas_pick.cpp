#include "viewport/CGLCanvas.h"

#include <GL/gl.h>

#include <cstdint>
#include <utility>

#include <wx/dcclient.h>
#include <wx/utils.h>

#include "engine/ctessora.h"
#include "feature/CAppHost.h"
#include "feature/CFeature.h"
#include "mesh/cmultimeshuv.h"
#include "shell/CApp.h"
#include "value/cex.h"
#include "viewport/CFeatureMeshDisplay.h"
#include "viewport/PickScanner.h"

namespace {

// The flags of a pick for one element under the pointer: a 13 x 13 block,
// the id nearest the centre.
constexpr unsigned kUnderMouseFlags = PickScanner::FLAG_WIDEN_13X13 | PickScanner::FLAG_FIRST_ONLY;

// The elements of the mode in the document mesh; throws for a mode that has
// no pick ids.
std::uint32_t CountElementsOfMode(int elementMode) {
  const NTZR::CMultiMeshUV& mesh = GetHostApp().GetLib().GetMesh();
  switch (elementMode) {
    case 0:
      return mesh.GetVertsNB();
    case 1:
      return mesh.GetEdgesNB();
    case 2:
      return mesh.GetTrisNB();
    case 3:
      return mesh.GetIslandsNB();
    default:
      throw NTZR::CEx("UnderMouse not implemented for current element Mode");
  }
}

// The mesh display draws the ids of this mode for as long as it lives, and
// of the edit mode's again afterwards, however the render ends.
class CPickElementModeScope {
 public:
  CPickElementModeScope(CGLCanvas& canvas, int elementMode) : m_canvas(canvas) {
    m_canvas.pickElementMode = elementMode;
  }
  ~CPickElementModeScope() { m_canvas.pickElementMode = -1; }
  CPickElementModeScope(const CPickElementModeScope&) = delete;
  CPickElementModeScope& operator=(const CPickElementModeScope&) = delete;

 private:
  CGLCanvas& m_canvas;
};

}  // namespace

void CGLCanvas::RenderPickImage() {
  // Cleared first: a failing pick must not leave every later paint a pick.
  pickRenderPending = false;
  DrawPickImage(EPickScope::Elements, OPEN_BOUND, OPEN_BOUND);
}

bool CGLCanvas::DrawPickImage(EPickScope scope, unsigned first, unsigned last) {
  if (!TryMakeCurrent()) return false;
  ClearWidgets(true);
  AddWidget(composer, true);
  CFeature& app = GetAppHost().GetAppFeature();
  CFeature* meshDisplay = app.FindFeatRecursive(TZRID_CUSTOM_MESH_DISPLAY_UI);
  if (scope == EPickScope::Widgets) {
    CollectWidgets(app, true, meshDisplay);
  } else if (meshDisplay != nullptr) {
    CollectWidgets(*meshDisplay, true);
  }
  Pick(*this, first, last);
  return true;
}

std::vector<unsigned> CGLCanvas::ReadPickIds(int x0, int y0, int x1, int y1, unsigned flags) {
  const SPickBlock block = PickScanner::MakeBlock(x0, y0, x1, y1, flags);
  const int width = block.GetWidth(), height = block.GetHeight();
  // White is nothing: pixels the read leaves out (outside the window) count
  // as no id.
  std::vector<unsigned char> pixels(std::size_t(width) * std::size_t(height) * 4, 255);
  if (!TryMakeCurrent()) return {};
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(block.x0, viewport[3] - block.y1, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
               pixels.data());
  return PickScanner(block, std::move(pixels)).Scan(flags);
}

int CGLCanvas::UnderMouse(int elementMode, int firstPass, int lastPass) {
  const std::uint32_t count = CountElementsOfMode(elementMode);
  const wxPoint position = ScreenToClient(wxGetMousePosition());
  if (HitTest(position) != wxHT_WINDOW_INSIDE) return -1;
  wxMouseEvent event(wxEVT_MOTION);
  event.SetPosition(position);
  std::vector<unsigned> ids;
  {
    const CPickElementModeScope mode(*this, elementMode);
    RenderPickIds(*this, ids, event, kUnderMouseFlags, firstPass, lastPass, EPickScope::Elements);
  }
  if (ids.empty() || ids.front() >= count) return -1;
  return static_cast<int>(ids.front());
}

std::optional<unsigned> CGLCanvas::PickIdAtMouse(int elementMode, unsigned flags) {
  {
    const CPickElementModeScope mode(*this, elementMode);
    Redraw(REDRAW_PICK);
  }
  const int x = static_cast<int>(currentMouse[0]), y = static_cast<int>(currentMouse[1]);
  const std::vector<unsigned> ids = ReadPickIds(x, y, x, y, flags);
  if (ids.empty()) return std::nullopt;
  return ids.front();
}

void RenderPickIds(CGLCanvas& canvas, std::vector<unsigned>& result, const wxMouseEvent& event,
                   unsigned flags, int firstPass, int lastPass, EPickScope scope) {
  const wxClientDC dc(&canvas);
  result.clear();
  if (!canvas.DrawPickImage(scope, static_cast<unsigned>(firstPass),
                            static_cast<unsigned>(lastPass)))
    return;
  result = canvas.ReadPickIds(event.GetX(), event.GetY(), event.GetX(), event.GetY(), flags);
}
