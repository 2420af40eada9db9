#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <wx/glcanvas.h>

#include "engine/selectparams.h"
#include "feature/CTZRGLWidgetCompositor.h"
#include "value/cbox2d.h"
#include "value/cbox3d.h"
#include "value/cmatrix3.h"
#include "value/ctransform2.h"
#include "value/cval.h"
#include "value/cvector2.h"
#include "value/cvector3.h"
#include "viewport/CComposer.h"
#include "viewport/CViewportTextures.h"
#include "viewport/GlutFonts.h"

class CEditMode;
class CFeature;
namespace NTZR {
class CBrush;
}
class wxMouseEvent;

// Which widgets a pick render draws. Element ids (mesh vertices, edges,
// triangles, islands) and the overlays' ids share the 24-bit colour space:
// a large mesh reaches the overlays' ranges, so each kind is drawn in a
// render of its own and read only from there.
enum class EPickScope {
  // The mesh display's widgets (the subtree of its feature): element ids.
  Elements,
  // Every other feature's widgets (gizmo, group labels, UV tiles).
  Widgets,
};

// The OpenGL window of one viewport (3D or UV). Everything in it is drawn by
// in-viewport widgets that the features list: at every repaint the canvas
// collects them, puts its own composer first (it sets the GL state between
// the numbered passes), lets the compositor run the passes in ascending
// order, then draws its overlays (axis gizmo, UV snap guides and rulers,
// border, frame rate). The canvas also carries the camera: a target, an eye
// offset, a trackball or turntable rotation and a fixed field of view.
//
// Repaints happen on request only (Redraw). Every canvas draws with the main
// frame's OpenGL context; a canvas of an application without a frame shares
// one context of its own with the other such canvases.
//
// Runs on the GUI thread only: paints, size events, Redraw and every caller
// of the GL operations.
class CGLCanvas : public CTZRGLWidgetCompositor, public wxGLCanvas {
 public:
  // Redraw flags.
  static constexpr unsigned REDRAW_QUEUE = 1;
  static constexpr unsigned REDRAW_NOW = 2;
  static constexpr unsigned REDRAW_PICK = 4;

  // style is or-ed with wxFULL_REPAINT_ON_RESIZE; attributes must be a list
  // that wxGLCanvas::IsDisplaySupported accepts.
  CGLCanvas(wxWindow* parent, wxWindowID id, const int* attributes, const wxPoint& position,
            const wxSize& size, long style, const wxString& name, bool is3D);
  ~CGLCanvas() override;

  // ---- Frames ------------------------------------------------------------------

  // Makes the shared context current here; nothing while the canvas is not
  // shown on screen.
  void MakeCurrent() override;
  // MakeCurrent; false when the canvas is not on screen to take it.
  bool TryMakeCurrent();
  // One frame, swapped to the screen. Draws nothing while the parent window
  // is hidden. Errors are reported and the previous picture stays.
  void Render();
  // Nothing while the canvas is hidden; REDRAW_PICK draws the pick image at
  // once, else REDRAW_QUEUE queues a repaint, else REDRAW_NOW repaints at
  // once; other flags do nothing.
  void Redraw(unsigned flags);
  // Registers the GL widgets of the feature and of its subtree (depth first)
  // for rendering or picking; the subtree of leftOut, when given, is skipped.
  void CollectWidgets(CFeature& feature, bool pick, const CFeature* leftOut = nullptr);
  // The OpenGL state every frame starts from; run by the first Render.
  void InitGL();
  // The 3D background: flat grey with a gradient over the bottom quarter.
  void DrawBackground();
  // Has the keyboard focus or the mouse capture.
  bool IsActive() const;
  int GetWidth() const;
  int GetHeight() const;
  double GetHalfWidth() const;
  // The placement (16 column-major doubles) of a screen-space widget drawn
  // about the mouse: a uniform scale in x and y, then the move to the mouse
  // position (window pixels, y down) in overlay pixels (y up).
  static void PointerOverlayMatrix(double scale, double clientHeight, double mouseX, double mouseY,
                                   double* matrix);
  void DrawBitmapText3D(double x, double y, double z, GlutFonts::Font font, const char* text);
  bool Is3D() const override { return is3D; }
  unsigned GetPrimDisplayMode() const override { return primDisplayMode; }
  int GetHoveredId() const override { return static_cast<int>(hoveredId); }

  // ---- Picking -------------------------------------------------------------------

  // Draws the pick image of the scope's widgets, with the composer's, over
  // the pick passes first to last (OPEN_BOUND leaves a side open) into the
  // back buffer, unswapped: the screen keeps its picture. False (nothing
  // drawn) when the canvas is not on screen.
  bool DrawPickImage(EPickScope scope, unsigned first, unsigned last);
  // The pick ids around a rectangle of the current read buffer (window
  // pixels, origin top-left, corners in any order), decoded by PickScanner
  // with the flags (see there). Empty when the canvas is not on screen.
  std::vector<unsigned> ReadPickIds(int x0, int y0, int x1, int y1, unsigned flags);
  // The element of the mode (0 vertex, 1 edge, 2 triangle, 3 island) under
  // the mouse pointer, from an element pick render over the passes (-1 for
  // an open end) around the pointer (13 x 13, first id); -1 when the pointer
  // is outside the canvas, nothing is there or the id is not an element of
  // the document mesh. The edit mode is not touched: the mode goes to the
  // mesh display through pickElementMode for this render only. Throws
  // NTZR::CEx "UnderMouse not implemented for current element Mode" for any
  // other mode, before drawing.
  int UnderMouse(int elementMode, int firstPass, int lastPass);

  // ---- Selection under the mouse -------------------------------------------------
  // Each completes the select parameters its caller started (select or
  // deselect, reset, highlight, loop, shortest path) and runs the select
  // command with them; the command's result is let go at once.

  // The vertex under the mouse (13 x 13 block around it).
  void SelectPointUnderMouse(NTZR::CTaskSelectParams parameters);
  // The edge under the mouse (13 x 13 block): as a loop, a shortest-path end,
  // an arc or one edge, by the caller's entries. Nothing runs for an id that
  // is not an edge of the document mesh (another widget's).
  void SelectEdgeUnderMouse(NTZR::CTaskSelectParams parameters);
  // The polygon under the mouse pixel (its triangle's id; the select task
  // widens it to the polygon). Not echoed when the table has "Highlight".
  void SelectPolygonUnderMouse(NTZR::CTaskSelectParams parameters);
  // The island under the mouse pixel. Ids of UV tiles and of other widgets
  // are never sent as islands: only ids below the island count are.
  void SelectIslandUnderMouse(NTZR::CTaskSelectParams parameters);
  // Selects (select) or deselects what lies inside the current outline in
  // the edit mode's element kind, inside the pyramid from the eye through the
  // outline; with resetBefore the selection is emptied first. An outline
  // narrower and lower than 4 pixels is a click of the edit mode instead.
  void SelectInArea(bool select, bool resetBefore);
  // The outline becomes the mouse point alone.
  void StartSelectionArea();
  // Reshapes the outline for the mouse by the edit mode's "AreaTool": 0 the
  // rectangle from the press point, 3 the circle around the press point
  // through the mouse (37 points), any other value appends the mouse point.
  void UpdateSelectionArea(const CEditMode& editMode);
  // The clicked polygon outline: appends the mouse point to a one-point
  // outline, else moves its last point to the mouse.
  void MoveSelectionAreaLastPoint();

  // ---- Brush strokes -------------------------------------------------------------
  // Each stroke is one library task on the worker from press to release:
  // phase 0 posts the task with the first brush, every phase 1 sends the
  // task an Update request with the next brush, phase 2 sends EndDo and
  // echoes the scripting command that replays the whole stroke
  // ("BrushStroke"). The settings come from "Vars.Brushes". A posting
  // refused by the application (a pending combination) throws NTZR::CEx to
  // the caller; a missing settings table is the value tree's path error,
  // raised before anything is posted.

  // The optimise brush ("Vars.Brushes.Optimize").
  void OptimizeBrushStroke(int phase);
  // The unfold brush ("Vars.Brushes.Unfold").
  void UnfoldBrushStroke(int phase);
  // The map-painting brush of the map ("Density", "Pin", "Protect"),
  // settings "Vars.Brushes.<mapName>".
  void PaintBrushStroke(int phase, std::string mapName);
  // The deform brushes by the edit mode's tool mode: 10 spread, 11 pinch,
  // 12 drag (settings "Vars.Brushes.Spread", ".Pinch", ".Drag").
  void DeformBrushStroke(const CEditMode& editMode, int phase);

  // ---- Interactive transforms -------------------------------------------------
  // A drag is one deform task on the worker: Begin posts it with the
  // identity, each move sends the whole matrix composed since the press (an
  // Update request), End echoes the deform command with the final matrix and
  // sends EndDo. Virtual so that a test canvas can record what a widget's
  // drag asks of it. GUI thread.

  // Starts a drag of the selection: selects under the press point first when
  // the edit mode asks ("SelectBeforeMoveTransRot"; resetIfUnselected empties
  // the selection when the element there is not selected), posts the task,
  // and fixes the drag centre (by "CenterMode"; point is the centre of mode
  // 4) and frame.
  virtual void BeginTransform(const CEditMode& editMode, bool resetIfUnselected,
                              const NTZR::CVector2& point);
  // One move of a drag: translation of the mouse since the press, snapped
  // to the UV grid when "Grid.SnapOn" is on.
  virtual void DragTranslate(const CEditMode& editMode);
  // Rotation by the mouse's height since the press (800 px up: about one
  // turn), in whole "Vars.Transform.RotWInc" steps with "RotationByStep".
  virtual void DragRotate(const CEditMode& editMode);
  // Scale about the drag centre by the mouse's distance from it, along the
  // frame axes the "AxisEnableMode" allows. An axis along which the press
  // point lies within a pixel of the centre keeps the scale 1.
  virtual void DragScale(const CEditMode& editMode);
  // Composes dragTransform from the drag fields, snaps it to the UV grid
  // when snap, and sends its matrix to the task. Nothing while busy.
  void ApplyRelativeTransform(const CEditMode& editMode, bool snap);
  // Ends a selection drag.
  virtual void EndTransform(const CEditMode& editMode);
  // Starts a drag of the island under the mouse (none: an empty "IDs"),
  // the selection left alone.
  void BeginIslandDrag();
  void EndIslandDrag();

  // ---- Textures (ids of CViewportTextures) -------------------------------------

  // Defines the texture of the id from its image.
  void BuildTexture(int id);
  // Builds the texture on its first use, records the choice, sets the
  // texture environment for the canvas's lighting and binds it.
  void SelectTexture(int id);
  // The id selected last.
  int GetTextureId() const;

  // ---- Camera ------------------------------------------------------------------

  // Texture matrix, viewport, model-view and perspective projection.
  void SetProjection() override;
  // One unit per pixel, origin at the bottom-left corner.
  void SetOrthoProjection() override;
  // The near or far plane: the preference's factor times the camera
  // distance.
  double GetClipDistance(bool nearPlane) const;
  // R, mapping view axes to world axes; the identity when not enabled.
  NTZR::CMatrix3 GetRotationMatrix(bool enabled) const;
  // The rows of R, each followed by 0, then (0, 0, 0, 1), for glMultMatrixd.
  void GetGLRotationMatrix(double matrix[16]) const;
  // GL window coordinates (origin bottom-left) and depth of a world point
  // through the current matrices.
  NTZR::CVector3 Project(const NTZR::CVector3& world) override;
  // The world point at a window pixel (origin top-left) and depth; a depth
  // of the largest float reads the depth buffer there first.
  NTZR::CVector3 Unproject(double x, double y, double depth);
  // The world length of one pixel at the depth of the point.
  double GetPixelWorldSize(const NTZR::CVector3& world);
  // Half the window's width in world units at the origin's depth: what a
  // screen-space radius or distance of 1 (brushes, fall-off) measures.
  double GetScreenToWorldFactor();
  // Pixels per world unit at the point; 2^126 when a pixel has no
  // measurable size there.
  double WorldSpaceToScreenSpaceSizeFactor(const NTZR::CVector3& world);
  // Moves the camera by factor pixel sizes towards the window pixel (x, y),
  // keeping the world point under it in place; a step closer than a
  // thousandth of the near-plane factor is ignored. Requests no repaint.
  void ZoomAt(int x, int y, double factor);
  // Divides the camera distance by ratio towards the window pixel (x, y),
  // keeping the world point under it in place: a ratio and its inverse at
  // the same pixel give back the view. The same limit as ZoomAt.
  void ZoomByRatioAt(int x, int y, double ratio);
  // ---- View drags: one step from previousMouse to the event's position, then
  // an immediate repaint. The machine moves previousMouse after each step.

  // Trackball ("Prefs.Viewport.TrackBallMode") or turntable rotation: a
  // turntable drag of 300 pixels turns by 2 radians.
  void OrbitDrag(const wxMouseEvent& event);
  // Moves the target so the view follows the mouse at twice the pixel scale.
  void PanDrag(const wxMouseEvent& event);
  // Zooms towards pressPoint by 5 pixel sizes per pixel moved, down and right
  // one way, up and left the other.
  void ZoomDrag(const wxMouseEvent& event);

  // Looks at the box's centre from a distance that shows it whole.
  void CenterViewOnBox(const NTZR::CBox3D& box, bool reset);
  // Centring commands: nothing while the application is busy; each ends
  // with a queued repaint and the new target in the status bar.
  // On the visible islands (3D or UV boxes by canvas); errors pass.
  void CenterViewOnAll(bool reset);
  // On the vertices of the selected elements of the edit mode's kind;
  // errors end it silently.
  void CenterViewOnSelection();
  // On the element under the mouse: a triangle's centroid while faces are
  // shown, else an edge's midpoint while edges are; nothing when there is
  // none. The distance and the rotation stay.
  void CenterViewOnHovered();

  // ---- State (read and written by the viewport's other parts) ------------------

  NTZR::CVector3 cameraOffset{0.0, 0.0, -1.5};
  NTZR::CVector3 target{0.5, 0.5, 0.5};
  NTZR::CVector3 savedTarget{0.0, 0.0, 0.0};
  // When the user last moved the camera (zoom, pan, orbit, a centring
  // command), in SteadyClockSeconds; a command's result frames itself only
  // when the user left the view alone meanwhile.
  double lastUserCameraMove = -1.0;
  double turntableAngles[3] = {0.0, 0.0, 0.0};
  float trackball[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  double previousMouse[2] = {0.0, 0.0};
  double currentMouse[2] = {0.0, 0.0};
  // Window position where the current drag began.
  int pressPoint[2] = {0, 0};
  bool pickRenderPending = false;
  // The element mode whose ids the mesh display draws in a pick render; -1
  // takes the edit mode's. A pick for one mode sets it for that render only,
  // so the document's edit mode is never touched by a pick.
  int pickElementMode = -1;
  NTZR::CVal brushStroke{NTZR::CVal::TYPE_TABLE};
  // The running drag (transform or deform brush), in world (UV) units and in
  // the drag frame: the frame turned by dragFrameAngle around dragCenter.
  NTZR::CVector2 dragTranslation{0.0, 0.0};
  NTZR::CVector2 dragScale{1.0, 1.0};
  double dragRotation = 0.0;
  double dragFrameAngle = 0.0;
  NTZR::CVector2 dragCenter{0.0, 0.0};
  // The gizmo when the drag began: the snapping's candidate points.
  NTZR::CVector2 dragStartCenter{0.0, 0.0};
  NTZR::CBox2D dragStartBox;
  // Frame x Local x inverse(Frame): the drag's relative transform.
  NTZR::CTransform2 dragTransform;
  std::vector<int> dragIslandIDs;
  // The outline of the area selection being drawn, window pixels (origin
  // top-left).
  std::vector<std::array<double, 2>> selectionArea;
  // World position of the UV canvas's grid-snap guides; the largest double
  // means no line.
  double snapGuide[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
  unsigned hoveredId = ~0u;
  double fieldOfView = 45.0;
  bool showEdges = true;
  bool lighting = false;
  bool showFaces = true;
  bool textured = false;
  bool rotationEnabled;
  const bool is3D;
  unsigned primDisplayMode;
  bool glInitialised = false;
  CComposer composer{*this};
  std::int64_t lastFrameTime = 0;
  double frameRate = 0.0;
  // The triangles the mesh display shows, for the anti-aliasing choice: the
  // application's mesh display's count (a test may put its own).
  std::function<std::size_t()> displayedTriangleCount;

 private:
  // Brings the camera step world units closer, keeping the world point
  // under the window pixel (x, y) in place; ignored past the near limit.
  void MoveCameraTowards(int x, int y, double step);
  void NoteUserCameraMove();
  void OnSize(wxSizeEvent& event);
  void OnPaint(wxPaintEvent& event);
  void OnEraseBackground(wxEraseEvent& event);
  void RenderPickImage();
  // The first id of an element pick render of the mode read around the
  // mouse with the pick flags; none when nothing is there.
  std::optional<unsigned> PickIdAtMouse(int elementMode, unsigned flags);
  void RenderFrame();
  // An error of a frame: a box the first time this text is seen, a log
  // line after that, so an error that repeats at every repaint cannot flood
  // the screen with boxes (which would themselves cause repaints).
  void ReportFrameError(const std::string& text, const std::string& title);

  // Overlays, in drawing order.
  void DrawAxisGizmo();
  void DrawSnapGuides();
  void DrawRulers();
  void DrawBorder();
  void DrawFrameRate();
  // The world positions of the window's top-left and bottom-right corners
  // at the depth of the world origin.
  void GetVisibleCorners(NTZR::CVector3& topLeft, NTZR::CVector3& bottomRight);
  // Repaint and status message that end a centring command.
  void AnnounceCentring(const std::string& message);
  // The texture tiling over the document's UV tile box.
  void SetTextureMatrix();
  // gluPerspective with the field of view, the window's aspect and the clip
  // planes, on the current matrix.
  void SetPerspective();

  // ---- Gestures ---------------------------------------------------------------
  struct SBrushStrokeKind;

  // The world point under the window pixel (origin top-left) at the window
  // depth of the world origin, with the projection applied.
  NTZR::CVector3 UnprojectAtOriginDepth(double x, double y);
  // The world length of one pixel at the world origin.
  double GetOriginPixelWorldSize();
  // "Center" under the mouse at the origin's depth; "Radius" from the
  // brush's own (settings) radius, 1 covering half the canvas width.
  void PlaceBrush(NTZR::CBrush& brush);
  // The paint brush's viewing pyramid: "Center" under the mouse on the near
  // plane, "Radius" on that plane, "Height" (near to far) and "Apex" (the
  // eye).
  void PlacePaintBrush(NTZR::CBrush& brush);
  // The stroke protocol of the optimise, unfold and paint brushes.
  void RunBrushStroke(int phase, const SBrushStrokeKind& kind);
  // A clone of the brush appended to brushStroke under prefix + count.
  void RecordBrush(const NTZR::CBrush& brush, const std::string& prefix);
  // Frame x Local x inverse(Frame) of the drag fields: the drag's scale,
  // rotation and translation applied in the frame turned by dragFrameAngle
  // about dragCenter.
  NTZR::CTransform2 ComposeDragTransform() const;
  // The deform parameters of a selection drag (ApplyOptimizeOnUpdate only
  // at the beginning) with the transform's matrix.
  NTZR::CRef BuildSelectionDragParams(const CEditMode& editMode, bool beginning,
                                      const NTZR::CTransform2& transform);
  // The deform parameters of an island drag.
  NTZR::CRef BuildIslandDragParams(const NTZR::CTransform2& transform) const;
  // Pulls dragTransform's translation onto the UV grid and places the guides.
  void SnapDragToGrid(int axisEnableMode);

  // Made at the first texture call: the images live in the application.
  CViewportTextures& GetTextures();

  std::set<std::string> m_reportedErrors;
  std::unique_ptr<CViewportTextures> m_textures;

  wxDECLARE_EVENT_TABLE();
};

// Draws the pick image of the scope's widgets over the passes first to last
// (-1 for an open end) and returns in result the ids read around the event's
// position (only its x and y are used) with the pick flags. The element
// picks of the selection draw through Redraw(REDRAW_PICK) instead, the
// viewport's hover test and UnderMouse through this. GUI thread.
void RenderPickIds(CGLCanvas& canvas, std::vector<unsigned>& result, const wxMouseEvent& event,
                   unsigned flags, int firstPass, int lastPass, EPickScope scope);
