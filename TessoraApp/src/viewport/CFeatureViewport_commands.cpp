// The viewport's display commands: their registration with binders, and the
// actions that follow a click.
#include <cmath>
#include <string>

#include <wx/spinctrl.h>

#include "feature/CAppHost.h"
#include "feature/CBinder.h"
#include "feature/CFeatureWidget.h"
#include "feature/FeatureIds.h"
#include "shell/CApp.h"
#include "viewport/CFeatureViewport.h"
#include "viewport/CGLCanvas.h"
#include "viewport/CViewportTextures.h"
#include "viewport/TextureTiling.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;

// The value is 0 while neither viewport fills the frame, 1 when the 3D view fills it and 2 when
// the UV view does.
constexpr const char* kViewportsModePath = "Vars.Layout.ViewportsMode";
// One texture choice serves both viewports, whereas the shading mode and the textured flag are
// stored under each view's own path.
constexpr const char* kTextureIdPath = "Vars.Viewport.TextureID";
// Must stay equal to the reference of the edges toggle in AddCommands, since outOfWireframe
// compares the shading value with it.
constexpr int kWireframeShading = 1;

// The layout value with a fixed reference that first remembers the value it
// is about to replace: the toggles' handler decides from the layout as it
// was before the click, whatever the binder's own request did meanwhile.
class CLayoutBinder : public CBinder {
 public:
  // The binder keeps a reference to the viewport's optional, so the viewport has to outlive it.
  CLayoutBinder(int reference, std::optional<int>& before)
      : CBinder(kViewportsModePath, CVal(reference)), m_before(before) {}

  // The old layout has to be read before the base call asks for the new one. When the 3D view is
  // full frame and its fullscreen toggle is clicked, 1 is stored here, and ToggleFullFrame then
  // knows to go back to 0.
  void Set(const CVal& value) override {
    m_before = GetHostApp().GetIntByPath(kViewportsModePath);
    CBinder::Set(value);
  }

 private:
  std::optional<int>& m_before;
};

// Toggles given the same path and different references form a group of exclusive choices, as the
// shading toggles do with 0, 1 and 2.
CRef NewFixedBinder(const std::string& path, int reference) {
  return CRef(new CBinder(path, CVal(reference)));
}

CRef NewBoolBinder(const std::string& path) { return CRef(new CBinder(path, CVal())); }

}  // namespace

// AddCommands appends the names of the per-view values, so this prefix keeps the shading, texture
// and border settings of the two viewports apart.
const char* CFeatureViewport::GetViewPath() const {
  return is3D ? "Vars.Viewport.Viewport3D" : "Vars.Viewport.ViewportUV";
}

// With run set the request only joins the pending combo, and the caller must see that something
// carries it off: a following request with run unset, or PostPendingCombo(0). The value is cloned
// so that the parameter tree has its own copy.
void CFeatureViewport::RequestValue(const std::string& path, const CVal& value, bool run) {
  const CRef parameters = MakeDataTreeChangeParam(path, CRef(value.Clone()), false, false);
  if (run) {
    GetHostApp().RunCommand(TZRID_CMD_SET, *parameters, true);
  } else {
    GetAppHost().ExecuteCommand(TZRID_CMD_SET, *parameters, true, 0, false);
  }
}

// Toggles with a binder write their value through it, and OnCommandEvent then brings the canvas in
// line. The background, see-through and border toggles have no case there and work through the
// binder alone, while the plain buttons have no binder and act solely in the handler.
void CFeatureViewport::AddCommands() {
  const std::string view = GetViewPath();
  const int ownMode = is3D ? 1 : 2;
  const int otherMode = is3D ? 2 : 1;

  AddBoundToggle(TZRID_FRAME_LAYOUT_FULLSCREEN_UI, "TZRID_FRAME_LAYOUT_FULLSCREEN_UI",
                 CRef(new CLayoutBinder(ownMode, m_viewportsModeBeforeClick)),
                 is3D ? "Layout FullScreen 3D" : "Layout FullScreen UV", "E",
                 is3D ? "FullScreen 3D" : "FullScreen UV", 6, 0);
  // The reference is the other viewport's mode, so from a full frame the binder's own request
  // already makes the switch.
  CFeatureWidget& switchToggle = AddBoundToggle(
      TZRID_FRAME_LAYOUT_SWITCH_3D_UV_UI, "TZRID_FRAME_LAYOUT_SWITCH_3D_UV_UI",
      CRef(new CLayoutBinder(otherMode, m_viewportsModeBeforeClick)), "Switch UV and 3D Viewport",
      "Ctrl-E", "Switch UV and 3D viewport visibility", 6, 2);
  // The switch is shown only while one viewport fills the frame. The null setter makes this a
  // read-only condition.
  switchToggle.m_showBinder = CRef(new CCustomBinder(
      CVal::TYPE_BOOL,
      [](CCustomBinder& binder) {
        binder.GetBoolRef() = GetHostApp().GetIntByPath(kViewportsModePath) != 0;
      },
      nullptr));

  const std::string shading = view + ".ShadingMode";
  AddBoundToggle(TZRID_VIEWPORT_FACES_UI, "TZRID_VIEWPORT_FACES_UI", NewFixedBinder(shading, 0),
                 "Viewport Polygon Mode", "", "Viewport Polygon Mode", 1, 4);
  AddBoundToggle(TZRID_VIEWPORT_EDGES_UI, "TZRID_VIEWPORT_EDGES_UI", NewFixedBinder(shading, 1),
                 "Viewport Wireframe Mode", "", "Viewport Wireframe Mode", 1, 5);
  AddBoundToggle(TZRID_VIEWPORT_FACES_EDGES_UI, "TZRID_VIEWPORT_FACES_EDGES_UI",
                 NewFixedBinder(shading, 2), "Viewport Polygon + Wireframe Mode", "",
                 "Viewport Polygon + Wireframe Mode", 1, 6);

  // The texture toggles: one pressed for "no texture", one for each texture
  // of the shared choice; none of them in wireframe.
  const std::string textured = view + ".Textured";
  // A negative id stands for no texture. The inner lambdas copy the path and the id because the
  // binders outlive this call.
  const auto textureBinder = [this, textured](int textureId) {
    return CRef(new CCustomBinder(
        CVal::TYPE_BOOL,
        [textured, textureId](CCustomBinder& binder) {
          const bool on = GetHostApp().GetBoolByPath(textured);
          // With texturing off, just the "no texture" toggle is pressed, whatever id is stored.
          // With it on, the toggle whose id equals the stored one is pressed.
          binder.GetBoolRef() =
              textureId < 0 ? !on : on && GetHostApp().GetIntByPath(kTextureIdPath) == textureId;
        },
        [this, textured, textureId](CCustomBinder&, const CVal&) {
          // The flag is collected first and the id request after it takes both along, so the two
          // changes travel together. Switching textures off leaves the stored id as it was.
          RequestValue(textured, CVal(textureId >= 0), true);
          if (textureId >= 0) {
            RequestValue(kTextureIdPath, CVal(textureId), false);
          } else {
            // Nothing follows that would post the collected request.
            GetHostApp().PostPendingCombo(0);
          }
        }));
  };
  // Each call makes a new binder, so every texture toggle owns its enabling condition.
  const auto outOfWireframe = [shading] {
    return CRef(new CCustomBinder(
        CVal::TYPE_BOOL,
        [shading](CCustomBinder& binder) {
          binder.GetBoolRef() = GetHostApp().GetIntByPath(shading) != kWireframeShading;
        },
        nullptr));
  };
  struct STextureToggle {
    int id;
    const char* idName;
    const char* label;
    const char* help;
    int iconRow;
    int iconColumn;
    // Negative for no texture, otherwise the value written to the shared texture id.
    int textureId;
  };
  const STextureToggle textureToggles[] = {
      {TZRID_VIEWPORT_NO_TEX_UI, "TZRID_VIEWPORT_NO_TEX_UI", "Viewport No Texture",
       "Disable texture display", 1, 4, -1},
      {TZRID_VIEWPORT_CHECKBOARDTEX_UI, "TZRID_VIEWPORT_CHECKBOARDTEX_UI",
       "Viewport Texture Check board", "Textured with a check board", 1, 7,
       CViewportTextures::kChecker},
      {TZRID_VIEWPORT_GRIDTEX_UI, "TZRID_VIEWPORT_GRIDTEX_UI", "Viewport Texture Grid",
       "Textured with a numerated grid", 3, 0, CViewportTextures::kNumberedGrid},
      {TZRID_VIEWPORT_USERTEX_UI, "TZRID_VIEWPORT_USERTEX_UI", "Viewport Texture Custom",
       "Textured with a custom user image. Use 'Files->Load User Texture...' to load your "
       "texture.",
       3, 1, CViewportTextures::kUserImage},
  };
  for (const STextureToggle& toggle : textureToggles) {
    CFeatureWidget& widget =
        AddBoundToggle(toggle.id, toggle.idName, textureBinder(toggle.textureId), toggle.label, "",
                       toggle.help, toggle.iconRow, toggle.iconColumn);
    widget.m_enableBinder = outOfWireframe();
  }

  AddButton(TZRID_VIEWPORT_LIGHTNING_UI, "TZRID_VIEWPORT_LIGHTNING_UI", "Viewport Lighting Toggle",
            "", "Enable/Disable Lighting", 1, 8);
  AddButton(TZRID_VIEWPORT_CENTER_MOUSE_HIT_UI, "TZRID_VIEWPORT_CENTER_MOUSE_HIT_UI",
            "Viewport Center Mouse", "Alt-F",
            "Center View on the primitive which is under mouse pointer", 2, 3);
  AddButton(TZRID_VIEWPORT_CENTER_SEL_UI, "TZRID_VIEWPORT_CENTER_SEL_UI",
            "Viewport Center Selection", "F",
            "Center View on the selection set. TIP: Press 'Alt-F' to center on the element which "
            "located under the mouse pointer.",
            2, 3);
  AddButton(TZRID_VIEWPORT_CENTERVIEW_UI, "TZRID_VIEWPORT_CENTERVIEW_UI", "Viewport Center All",
            "A", "Center View on All", 2, 4);
  AddButton(TZRID_VIEWPORT_ORBIT_TOGGLE_UI, "TZRID_VIEWPORT_ORBIT_TOGGLE_UI",
            "Viewport Block Orbit OnOff", "",
            "Block/unblock view orbit (view orbit must be blocked for translation, rotation and "
            "scale editions).",
            8, 4);
  AddButton(TZRID_TEXTURE_MULTIPLIER_INCREASE_UI, "TZRID_TEXTURE_MULTIPLIER_INCREASE_UI",
            "Increase Texture Multiplier", "PGUP", "Increase the texture multiplier", -1, -1);
  AddButton(TZRID_TEXTURE_MULTIPLIER_DECREASE_UI, "TZRID_TEXTURE_MULTIPLIER_DECREASE_UI",
            "Decrease Texture Multiplier", "PGDN", "Decrease the texture multiplier", -1, -1);
  AddBoundToggle(
      TZRID_VIEWPORT_BACKGROUND_TEXTURE_ENABLE_UI, "TZRID_VIEWPORT_BACKGROUND_TEXTURE_ENABLE_UI",
      NewBoolBinder("Vars.Viewport.BackGroundTextureOn"), "Viewport Background Texture OnOff", "",
      "Switch on/off background pic in uv quad", 5, 6);
  AddBoundToggle(TZRID_VIEWPORT_SEETHROUGH_UI, "TZRID_VIEWPORT_SEETHROUGH_UI",
                 NewBoolBinder("Vars.Viewport.SeeThrough"), "Viewport See Through Selection", "",
                 "When enabled, the selection will be visible behind the polygons", 10, 0);
  AddBoundToggle(TZRID_VIEWPORT_BORDERS_VISIBLE_UI, "TZRID_VIEWPORT_BORDERS_VISIBLE_UI",
                 NewBoolBinder(view + ".BordersOn"), "Viewport Borders Visibility Enable", "",
                 "Switch on/off borders/seams visibility. Be careful when disabled, you will not "
                 "see the effect of cut operations, which can be error prone.",
                 1, 10);
}

void CFeatureViewport::OnCommandEvent(wxCommandEvent& event) {
  const int id = event.GetId();
  // Commands reach the viewport's canvas only once it exists.
  const bool needsCanvas = id >= TZRID_VIEWPORT_FACES_UI && id <= TZRID_VIEWPORT_CENTERVIEW_UI;
  // The test goes by id range, so a new case that uses the canvas is covered by it only if its id
  // lies between these two in FeatureIds.h.
  if (needsCanvas && canvas == nullptr) return;
  switch (id) {
    case TZRID_TEXTURE_MULTIPLIER_INCREASE_UI:
    case TZRID_TEXTURE_MULTIPLIER_DECREASE_UI:
      StepTextureMultiplier(id == TZRID_TEXTURE_MULTIPLIER_INCREASE_UI);
      break;
    case TZRID_FRAME_LAYOUT_FULLSCREEN_UI:
      ToggleFullFrame();
      break;
    case TZRID_FRAME_LAYOUT_SWITCH_3D_UV_UI:
      SwitchViewports();
      break;
    case TZRID_VIEWPORT_FACES_UI:
    case TZRID_VIEWPORT_EDGES_UI:
    case TZRID_VIEWPORT_FACES_EDGES_UI:
      // Faces alone gives showEdges false and showFaces true, edges alone the reverse, and the
      // combined mode sets both.
      canvas->showEdges = id != TZRID_VIEWPORT_FACES_UI;
      canvas->showFaces = id != TZRID_VIEWPORT_EDGES_UI;
      Redraw();
      break;
    case TZRID_VIEWPORT_NO_TEX_UI:
      canvas->textured = false;
      Redraw();
      break;
    case TZRID_VIEWPORT_CHECKBOARDTEX_UI:
      ChooseTexture(CViewportTextures::kChecker);
      break;
    case TZRID_VIEWPORT_GRIDTEX_UI:
      ChooseTexture(CViewportTextures::kNumberedGrid);
      break;
    case TZRID_VIEWPORT_USERTEX_UI:
      ChooseTexture(CViewportTextures::kUserImage);
      break;
    case TZRID_VIEWPORT_LIGHTNING_UI:
      canvas->lighting = !canvas->lighting;
      // The current texture is selected again after the flag has flipped, so the selection takes
      // place under the new lighting state.
      canvas->SelectTexture(canvas->GetTextureId());
      Redraw();
      break;
    case TZRID_VIEWPORT_ORBIT_TOGGLE_UI:
      // Passing the present rotation state as the blocked state makes this a toggle: an orbit that
      // is enabled now becomes blocked.
      SetOrbitBlocked(canvas->rotationEnabled, true);
      break;
    case TZRID_VIEWPORT_CENTER_MOUSE_HIT_UI:
      // While the application is busy the centering commands are dropped, not queued.
      if (!GetAppHost().IsBusy()) canvas->CenterViewOnHovered();
      break;
    case TZRID_VIEWPORT_CENTER_SEL_UI:
      if (!GetAppHost().IsBusy()) canvas->CenterViewOnSelection();
      break;
    case TZRID_VIEWPORT_CENTERVIEW_UI:
      if (!GetAppHost().IsBusy()) canvas->CenterViewOnAll(false);
      break;
    default:
      break;
  }
}

// Any full frame goes back to 0, and from 0 this viewport takes the frame: the UV view asks for 2.
// The current layout is the fallback when no binder has recorded one.
void CFeatureViewport::ToggleFullFrame() {
  const int before =
      m_viewportsModeBeforeClick.value_or(GetHostApp().GetIntByPath(kViewportsModePath));
  // Cleared once used, so that a later call without a fresh click does not decide from an old
  // layout.
  m_viewportsModeBeforeClick.reset();
  RequestValue(kViewportsModePath, CVal(before != 0 ? 0 : (is3D ? 1 : 2)), false);
}

// Seen from the UV view: with 2 before the click the binder has asked for 1 and nothing is added,
// while with 0 this requests 2 after the binder's own request.
void CFeatureViewport::SwitchViewports() {
  const int before =
      m_viewportsModeBeforeClick.value_or(GetHostApp().GetIntByPath(kViewportsModePath));
  m_viewportsModeBeforeClick.reset();
  // From a full frame the toggle's own binder has already asked for the
  // other viewport.
  if (before == 0) RequestValue(kViewportsModePath, CVal(is3D ? 1 : 2), false);
}

// Faces are switched on because a texture has nothing to show on in wireframe; the edges flag
// keeps its value. The caller must have checked the canvas.
void CFeatureViewport::ChooseTexture(int textureId) {
  canvas->showFaces = true;
  canvas->textured = true;
  canvas->SelectTexture(textureId);
}

void CFeatureViewport::StepTextureMultiplier(bool up) {
  // The tiling the viewports draw with; none yet tiles once.
  const double tiling = ReadTextureTiling(GetHostApp(), true).value_or(NTZR::CVector3(1, 1, 1)).x;
  // The new value is sent as a spin event to the feature that owns the multiplier, so a key press
  // takes the same way as an edit in its spin control. The handler is called directly and has
  // finished when this returns.
  wxSpinDoubleEvent event(wxEVT_SPINCTRLDOUBLE, TZRID_TEXTURE_MULTIPLIER_U_UI,
                          NextTextureMultiplier(tiling, up));
  GetHostApp().GetFeatureToSet(TZRID_CUSTOM_TEXTURE_MULTIPLIER_UI)->OnSpinDoubleEvent(event);
}

// Steps by one unit of the value's leading decimal place: up 1, 2, ... 9, 10, 20, and down 20, 10,
// 9. Expects a positive tiling, since zero gives a step of zero and stays zero.
double NextTextureMultiplier(double tiling, bool up) {
  // The power of ten at or below the value: 250 gives 100, and 0.5 gives 0.1.
  double step = std::pow(10.0, std::floor(std::log10(tiling)));
  if (up) return tiling + step;
  // Going down from the decade's first value steps in the decade below
  // (NaN and infinities included: the comparison is false for them).
  const double below = std::pow(10.0, std::floor(std::log10(tiling - step)));
  // For 20 the step is 10 and 20 - 10 is still in the tens, so the result is 10. For 10 the
  // difference is 0, whose logarithm is minus infinity and gives 0 here, so the step drops to 1
  // and the result is 9. Likewise 1 goes to 0.9.
  if (!(below == step)) step /= 10.0;
  return tiling - step;
}
