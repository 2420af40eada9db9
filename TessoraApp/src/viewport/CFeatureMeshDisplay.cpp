/*
 * Keeps a display mesh in step with the worker's results and draws it pass by pass. OnDataChanged
 * is the way in: streamed output goes to TakeLiveOutput, other results arrive through the worker's
 * change report. Render and Pick read that same mesh, asking for numbered primitive slots filtered
 * by island properties and coloured by a row or by the current GL colour. Line widths, point sizes
 * and colours are OpenGL state that outlasts a draw, so they are set ahead of the draws that use
 * them.
 */
#include "viewport/CFeatureMeshDisplay.h"

#include <GL/gl.h>

#include <string>

#include "feature/CAppException.h"
#include "feature/CAppHost.h"
#include "feature/CEditMode.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "shell/CApp.h"
#include "shell/CLibWorker.h"
#include "viewport/CGLCanvas.h"

namespace {

// Draws with the current glColor instead of a colour row, so the colour has to be set before the
// call.
constexpr int kNoRow = -1;
constexpr int kPickRow = CDisplaySubMesh::kPickRow;
constexpr int kStateRow = CDisplaySubMesh::kStateRow;
constexpr int kMapRow = CDisplaySubMesh::kMapRow;

// Task flag of a report whose mesh was replaced or whose topology changed.
constexpr std::int32_t kMeshReplaced = 0x1;

CFeature& AppFeature() { return GetAppHost().GetAppFeature(); }

int GetEditElementMode() { return AppFeature().GetIntByPath("Vars.EditMode.ElementMode"); }

// Yields null in three cases: the application has no such child feature, the feature has no
// widgets, or its first widget is of another type. Callers decide whether that is an error.
CFeatureMeshDisplay::CGLWidget* FindMeshDisplayWidget(const CFeature& app) {
  const auto found = app.GetChildren().find(TZRID_CUSTOM_MESH_DISPLAY_UI);
  if (found == app.GetChildren().end() || found->second->m_glWidgets.empty()) return nullptr;
  return dynamic_cast<CFeatureMeshDisplay::CGLWidget*>(found->second->m_glWidgets.front().get());
}

// The display made anew from a whole mesh: a replaced mesh rebuilds every
// island wholly.
void RebuildWholeMesh(CDisplayMesh& display, const NTZR::CMultiMeshUV& mesh) {
  NTZR::CDataRepport report;
  report.AddTaskFlags(kMeshReplaced);
  display.UpdateColorMap(mesh, report);
}

}  // namespace

// ---- Feature ----------------------------------------------------------------------------------

CFeatureMeshDisplay::CFeatureMeshDisplay() {
  m_longName = "Mesh Display";
  m_help = "Mesh Display";
  // GetWidget casts the first entry without a check, so this widget has to stay at the front of
  // the list.
  m_glWidgets.emplace_back(new CGLWidget());
}

CFeatureMeshDisplay::CGLWidget& CFeatureMeshDisplay::GetWidget() {
  return static_cast<CGLWidget&>(*m_glWidgets.front());
}

// Live output returns early and leaves the worker's report alone, so the records gathered there
// still wait for a later result that comes without LibOutputName.
void CFeatureMeshDisplay::OnDataChanged(NTZR::CRef changes) {
  if (changes && changes->Exists("LibOutputName")) {
    TakeLiveOutput(*changes);
    return;
  }
  auto* app = dynamic_cast<CApp*>(&GetAppHost());
  if (app == nullptr || app->GetWorker() == nullptr) return;
  NTZR::CDataRepport& report = app->GetWorker()->GetChangeReport();
  // A replaced mesh is rebuilt whole, whatever its records say: they would
  // only be held beside the new display (a soup's millions of them), and
  // freed now, the rebuild hands their memory back before it fills.
  if ((report.GetTaskFlags() & kMeshReplaced) != 0) report.ClearIslands();
  GetWidget().GetDisplayMesh().UpdateColorMap(app->GetLib().GetMesh(), report);
  // Cleared only once taken: a failed update leaves it for the next try.
  report.Clear();
}

void CFeatureMeshDisplay::TakeLiveOutput(const NTZR::CVal& changes) {
  const std::string name = changes.GetStringByPath("LibOutputName");
  const NTZR::CVal* output = changes.GetNode("LibOutput");
  CDisplayMesh& displayMesh = GetWidget().GetDisplayMesh();
  if (name == "Mesh") {
    // The cast gives null both for a null node and for a value of another type, and the display is
    // then left unchanged.
    const auto* mesh = dynamic_cast<const NTZR::CMultiMeshUV*>(output);
    if (mesh != nullptr) RebuildWholeMesh(displayMesh, *mesh);
  } else if (name == "SubMesh") {
    const auto* island = dynamic_cast<const NTZR::CSubMesh*>(output);
    if (island == nullptr) return;
    // With 3 islands displayed, ids 0 to 2 rebuild just their own island, while id 3 is past the
    // end and leads to a rebuild from the whole mesh it belongs to.
    const auto index = static_cast<std::uint32_t>(island->GetIslandID());
    // A request that changed the topology before streaming an island reports
    // the new island list only at its end: an island past the list makes
    // the list anew from the island's mesh.
    if (index >= displayMesh.GetSubMeshCount()) {
      RebuildWholeMesh(displayMesh, island->GetMultiMesh());
      return;
    }
    const SColorMapContext context =
        MakeColorMapContext(AppFeature().GetIntByPath("Vars.Viewport.ColorMapIDDisplayed"));
    displayMesh.RebuildIsland(index, *island, context);
  }
}

// ---- Widget -----------------------------------------------------------------------------------

CFeatureMeshDisplay::CGLWidget::CGLWidget() : CTZRGLWidgetBase(6, 10, 12, 8) { AddPickPass(6); }

void CFeatureMeshDisplay::CGLWidget::DrawSlot(CGLCanvas& canvas, int slot, int row) {
  m_displayMesh.DisplayPrimSet(slot, canvas.primDisplayMode, row,
                               CDisplaySubMesh::PROPERTY_VISIBLE);
}

// The compositor must be a CGLCanvas: casting a reference to anything else throws std::bad_cast.
// The element mode is read once per pass, so a pass does not mix two modes. Passes without a case
// draw nothing.
void CFeatureMeshDisplay::CGLWidget::Render(CTZRGLWidgetCompositor& compositor, unsigned pass) {
  auto& canvas = dynamic_cast<CGLCanvas&>(compositor);
  const int elementMode = GetEditElementMode();
  switch (pass) {
    case 6:
      RenderFaces(canvas, elementMode);
      RenderLinesAndPoints(canvas, elementMode);
      break;
    case 8:
      glLineWidth(1.0f);
      DrawSlot(canvas, 8, kStateRow);
      if (elementMode == CEditMode::ELEMENT_EDGE) {
        glLineWidth(2.0f);
        DrawSlot(canvas, 5, kStateRow);
      }
      break;
    case 10:
      // Pin weights: black points whose alpha is the weight. Islands without
      // a weight above 0 would only draw transparent points.
      glPointSize(6.0f);
      m_displayMesh.DisplayPrimSet(
          3, canvas.primDisplayMode, kMapRow,
          CDisplaySubMesh::PROPERTY_VISIBLE | CDisplaySubMesh::PROPERTY_PIN_WEIGHTS);
      break;
    case 12:
      if (elementMode == CEditMode::ELEMENT_EDGE &&
          AppFeature().GetBoolByPath("Vars.Viewport.SeeThrough")) {
        glLineWidth(0.5f);
        DrawSlot(canvas, 5, kStateRow);
      }
      break;
    default:
      break;
  }
}

void CFeatureMeshDisplay::CGLWidget::RenderFaces(CGLCanvas& canvas, int elementMode) {
  // Polygon offset shifts the depth of filled faces only. Without it, edges lying exactly on the
  // faces would compete with them for the same depth and show broken.
  glEnable(GL_POLYGON_OFFSET_FILL);
  // With lighting on, OpenGL ignores the current colour unless colour material is enabled, so lit
  // faces would lose their colours.
  glEnable(GL_COLOR_MATERIAL);
  if (canvas.lighting) glEnable(GL_LIGHTING);
  if (canvas.textured) glEnable(GL_TEXTURE_2D);
  if (canvas.showFaces) {
    glColor3f(0.5f, 0.5f, 0.5f);
    // Only islands lying in the UV plane take their UVs as texture
    // coordinates.
    m_displayMesh.DisplayPrimSet(
        1, canvas.primDisplayMode | CDispPrimSet::DISPLAY_TEXTURED, kMapRow,
        CDisplaySubMesh::PROPERTY_VISIBLE | CDisplaySubMesh::PROPERTY_FLAT);
    // The last argument excludes flat islands. Together with the draw above, each visible island
    // is drawn once: a flat one with its UVs as texture coordinates, any other without them.
    m_displayMesh.DisplayPrimSet(1, canvas.primDisplayMode, kMapRow,
                                 CDisplaySubMesh::PROPERTY_VISIBLE, CDisplaySubMesh::PROPERTY_FLAT);
    // Drawn while the offset is still on, so the overlay gets the same depth shift as the faces it
    // covers. With faces hidden, RenderLinesAndPoints draws the overlays on slot 2 instead.
    if (elementMode == CEditMode::ELEMENT_ISLAND) RenderIslandOverlays(canvas, 1);
  }
  if (canvas.textured) glDisable(GL_TEXTURE_2D);
  if (canvas.lighting) glDisable(GL_LIGHTING);
  if (elementMode == CEditMode::ELEMENT_POLYGON) DrawSlot(canvas, 4, kStateRow);
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_POLYGON_OFFSET_FILL);
}

void CFeatureMeshDisplay::CGLWidget::RenderLinesAndPoints(CGLCanvas& canvas, int elementMode) {
  if (canvas.showEdges) {
    glLineWidth(1.0f);
    if (!canvas.showFaces) {
      glColor3f(0.0f, 0.0f, 0.0f);
    } else if (elementMode == CEditMode::ELEMENT_EDGE) {
      glColor3f(0.2f, 0.2f, 0.2f);
    } else {
      glColor3f(0.3f, 0.35f, 0.45f);
    }
    DrawSlot(canvas, 2, kNoRow);
  }
  glLineWidth(1.0f);
  const char* bordersPath =
      canvas.is3D ? "Vars.Viewport.Viewport3D.BordersOn" : "Vars.Viewport.ViewportUV.BordersOn";
  if (AppFeature().GetBoolByPath(bordersPath)) DrawSlot(canvas, 7, kStateRow);
  if (elementMode == CEditMode::ELEMENT_POINT) {
    glPointSize(2.0f);
    glColor3f(0.2f, 0.2f, 0.2f);
    DrawSlot(canvas, 3, kNoRow);
  }
  glPointSize(4.0f);
  DrawSlot(canvas, 9, kStateRow);
  if (elementMode == CEditMode::ELEMENT_POINT) {
    glPointSize(4.0f);
    DrawSlot(canvas, 6, kStateRow);
  }
  if (!canvas.showFaces && elementMode == CEditMode::ELEMENT_ISLAND) {
    glLineWidth(1.0f);
    RenderIslandOverlays(canvas, 2);
  }
}

void CFeatureMeshDisplay::CGLWidget::RenderIslandOverlays(CGLCanvas& canvas, int slot) {
  glColor4f(0.0f, 1.0f, 1.0f, 0.5f);
  m_displayMesh.DisplayPrimSet(
      slot, canvas.primDisplayMode, kNoRow,
      CDisplaySubMesh::PROPERTY_VISIBLE | CDisplaySubMesh::PROPERTY_SELECTED);
  // An island that is both selected and highlighted is drawn twice, white after cyan.
  glColor4f(1.0f, 1.0f, 1.0f, 0.5f);
  m_displayMesh.DisplayPrimSet(
      slot, canvas.primDisplayMode, kNoRow,
      CDisplaySubMesh::PROPERTY_VISIBLE | CDisplaySubMesh::PROPERTY_HIGHLIGHTED);
}

void CFeatureMeshDisplay::CGLWidget::Pick(CTZRGLWidgetCompositor& compositor, unsigned pass) {
  if (pass != 6) return;
  auto& canvas = dynamic_cast<CGLCanvas&>(compositor);
  // The picking code names the mode it wants ids of for this render, so the
  // document's edit mode is never touched by a pick.
  const int elementMode =
      canvas.pickElementMode >= 0 ? canvas.pickElementMode : GetEditElementMode();
  glLineWidth(1.0f);
  glPointSize(1.0f);
  switch (elementMode) {
    case CEditMode::ELEMENT_EDGE:
      // Faces are drawn first to hide the edges behind them. When the canvas shows no faces this
      // is skipped, and edges at the back can be picked as well.
      if (canvas.showFaces) PickOccludingFaces(canvas);
      DrawSlot(canvas, 2, kPickRow);
      break;
    case CEditMode::ELEMENT_POINT:
      if (canvas.showFaces) PickOccludingFaces(canvas);
      DrawSlot(canvas, 3, kPickRow);
      break;
    case CEditMode::ELEMENT_POLYGON:
      glEnable(GL_POLYGON_OFFSET_FILL);
      DrawSlot(canvas, 1, kPickRow);
      glDisable(GL_POLYGON_OFFSET_FILL);
      break;
    case CEditMode::ELEMENT_ISLAND:
      PickIslands(canvas);
      break;
    default:
      break;
  }
}

void CFeatureMeshDisplay::CGLWidget::PickOccludingFaces(CGLCanvas& canvas) {
  // The offset separates the depth of the masking faces from that of the edges and points lying on
  // them, so that those in front can still be hit.
  glEnable(GL_POLYGON_OFFSET_FILL);
  glColor4ub(255, 255, 255, 0);
  DrawSlot(canvas, 1, kNoRow);
  glDisable(GL_POLYGON_OFFSET_FILL);
}

void CFeatureMeshDisplay::CGLWidget::PickIslands(CGLCanvas& canvas) {
  for (std::uint32_t i = 0; i < m_displayMesh.GetSubMeshCount(); ++i) {
    // Hidden islands are skipped but still counted, so the id stays the sub-mesh index: with the
    // middle one of islands 0, 1 and 2 hidden, the ids drawn are those of 0 and 2.
    if (!m_displayMesh.HasSubMeshProperty(i, CDisplaySubMesh::PROPERTY_VISIBLE)) continue;
    const unsigned colour = CDisplaySubMesh::GetPickColour(i);
    // The colour is packed with red in the lowest byte: 0x010203 gives red 3, green 2 and blue 1.
    glColor3ub(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    m_displayMesh.DisplayIsland(1, i, canvas.primDisplayMode, kNoRow);
  }
  glDisable(GL_DEPTH_TEST);
}

// ---- Application access -----------------------------------------------------------------------

CDisplayMesh& GetDisplayMesh(CApp& app) {
  CFeatureMeshDisplay::CGLWidget* widget = FindMeshDisplayWidget(app);
  if (widget == nullptr) throw CAppException("GetDisplayMesh", "CFeatureMeshDisplay", __LINE__);
  return widget->GetDisplayMesh();
}

std::size_t CountDisplayedTriangles() {
  // The host is tested first because AppFeature goes straight through GetAppHost.
  if (!HasAppHost()) return 0;
  const CFeatureMeshDisplay::CGLWidget* widget = FindMeshDisplayWidget(AppFeature());
  return widget == nullptr ? 0 : widget->GetDisplayMesh().GetTriangleCount();
}
