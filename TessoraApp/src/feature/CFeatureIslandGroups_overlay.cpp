// The island groups overlay of the UV view: the group widgets, their mouse
// machine, and the select and resize commands of its labels.
#include <algorithm>
#include <cmath>
#include <vector>

#include <wx/image.h>

#include "engine/ctessora.h"
#include "feature/CAppHost.h"
#include "feature/CEditMode.h"
#include "feature/CFeatureIslandGroups.h"
#include "feature/CTZRGLWidgetCompositor.h"
#include "feature/FeatureIds.h"
#include "feature/IslandFrontier.h"
#include "feature/PackSummary.h"
#include "mesh/cmeshelements.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "value/ntools.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;
using NTZR::NewVal;
using RGBA = CTZRGLWidget::RGBA;

// DrawGroups registers the first three passes through the widget's constructor and the last one
// through AddPickPass, while the helpers below write the same numbers into each drawable. Keep
// both sides in step when changing a pass.
constexpr unsigned kTilePass = 3;
constexpr unsigned kOutlinePass = 7;
constexpr unsigned kBoxAndLabelPass = 13;
constexpr unsigned kPickPass = 14;
constexpr int kLines = 2;
constexpr int kTriangles = 1;
constexpr double kLabelMargin = 3.0;

constexpr RGBA kSelectedColour = {0.0f, 1.0f, 1.0f, 1.0f};
constexpr RGBA kLockedColour = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr RGBA kTileColour = {0.43f, 0.43f, 0.43f, 1.0f};
constexpr RGBA kTileMarginColour = {0.43f, 0.43f, 0.43f, 0.5f};
constexpr RGBA kLabelTextColour = {40 / 255.0f, 40 / 255.0f, 40 / 255.0f, 1.0f};

// OnMouse compares the machine's state with this name to tell whether a gesture is running, so the
// rest state has to be registered and re-entered under it.
const char* const kInitial = "Initial";

// A bool entry that exists and is true.
bool IsTrue(const CVal& value, const char* path) {
  // An absent entry or one of another type, such as a number 1, counts as false, so callers can
  // ask for optional flags like IsTile without testing for them first.
  if (!value.Exists(path)) return false;
  const CVal* node = value.GetNode(path);
  return node != nullptr && node->GetType() == CVal::TYPE_BOOL && node->GetBool();
}

const CVal& AppTree() { return GetAppHost().GetAppFeature(); }

// Null when the tree has no "Lib" node or the node is not a CTessora. The pointer leads into the
// live document, so callers look it up again for each operation instead of keeping it.
const NTZR::CMultiMeshUV* FindDocumentMesh() {
  const auto* lib = dynamic_cast<const NTZR::CTessora*>(AppTree().GetNode("Lib"));
  return lib != nullptr ? &lib->GetMesh() : nullptr;
}

// A line drawable of the UV view.
CTZRGLWidget::CGLDrawable& AddUVDrawable(CTZRGLWidget& widget, unsigned pass, const RGBA& colour,
                                         float size) {
  // Sets only the looks and the pass. The caller must still fill the primitive set, and may fill
  // it with triangles too, as the tile texture does.
  CTZRGLWidget::CGLDrawable& drawable = widget.AddDrawable();
  drawable.m_pass = pass;
  drawable.m_uvOnly = true;
  drawable.m_style.m_colour = colour;
  drawable.m_style.m_size = size;
  return drawable;
}

// The border edges of the group's own visible, unlocked islands; a stack
// shows only its first island.
void AddIslandOutlines(CTZRGLWidget& widget, const CVal& group, const RGBA& colour) {
  const NTZR::CMultiMeshUV* mesh = FindDocumentMesh();
  if (mesh == nullptr || !group.Exists("IslandIDs")) return;
  const bool stacked = IsTrue(group, "TopoStable.Pack.Stacked");
  bool outlined = false;
  std::vector<float> points;
  for (int id : group.GetIntsByPath("IslandIDs")) {
    // Ids outside the mesh's island range are skipped, so a group whose list does not match the
    // mesh loses outlines instead of reading past the islands.
    if (id < 0 || static_cast<std::uint32_t>(id) >= mesh->GetIslandsNB()) continue;
    const NTZR::CSubMesh& island = mesh->GetIsland(static_cast<std::uint32_t>(id));
    if (!island.HasProperty(NTZR::CSubMesh::PROPERTY_VISIBLE)) continue;
    if (IsTrue(island, "TopoStable.Pack.Locked")) continue;
    outlined = true;
    AddFrontierLines(island, points);
    // The stop comes after the hidden and locked tests, so a stack is represented by its first
    // drawable island: with ids 4, 7, 9 and island 4 hidden, island 7 is outlined.
    if (stacked) break;
  }
  if (!outlined) return;
  CDispPrimSet& lines = AddUVDrawable(widget, kOutlinePass, colour, 2.0f).m_primSet;
  lines.GetPositionsUV().Append(points.data(), static_cast<std::uint32_t>(points.size()));
  // A line takes six floats, three coordinates for each of its two ends, so 24 floats make 4
  // lines.
  lines.SetPrimitives(kLines, 0, static_cast<int>(points.size() / 6));
}

// The tile's texture under its box and its margin's outline.
void AddTileBackground(CTZRGLWidget& widget, const CVal& group, const CVal& root,
                       const NTZR::CBox2D& box) {
  if (AppTree().GetBoolByPath("Vars.Viewport.BackGroundTextureOn")) {
    CTZRGLWidget::CGLDrawable& texture =
        AddUVDrawable(widget, kTilePass, {1.0f, 1.0f, 1.0f, 1.0f}, 1.0f);
    texture.m_style.m_textured = true;
    texture.m_primSet.SetBox2D(kTriangles, box);
  }
  const CRef ownPack = group.Exists("TopoStable.Pack") ? group.Get("TopoStable.Pack") : CRef();
  const CRef rootPack = root.Exists("TopoStable.Pack") ? root.Get("TopoStable.Pack") : CRef();
  // The tile's own pack settings are offered before the root group's, with 0.0 as the last resort;
  // either pack may be an empty reference.
  const CRef margin = CVal::LookupFallback2("MarginSize", ownPack, rootPack, NewVal(0.0));
  const double m = margin->GetDouble();
  NTZR::CBox2D inner;
  // Each side moves inwards by the margin: a tile from 0 to 1 with margin 0.01 gets an outline
  // from 0.01 to 0.99, and a zero margin puts it on the tile's box.
  inner.Set(box.GetXMin() + m, box.GetXMax() - m, box.GetYMin() + m, box.GetYMax() - m);
  AddUVDrawable(widget, kTilePass, kTileMarginColour, 1.0f).m_primSet.SetBox2D(kLines, inner);
}

std::string MakeNameLabelText(const CFeatureIslandGroups::SGroupEntry& entry, bool isTile) {
  const CVal& group = *entry.group;
  std::string text = entry.name;
  if (isTile) {
    text = CFeatureIslandGroups::GetTileLabel(
        group.GetIntByPath("TopoStable.U"), group.GetIntByPath("TopoStable.V"),
        AppTree().GetStringByPath("Prefs.Viewport.TileIDDisplay"));
  }
  if (group.Exists("TopoStable.Pack"))
    text += " " + GetPackSummary(*group.GetNode("TopoStable.Pack"));
  return text;
}

// The group box's width over its height, to two decimals, as the value
// tree writes a double.
std::string MakeRatioText(const NTZR::CBox2D& box) {
  // Rounds down, not to the nearest: a box 2 wide and 3 high gives 66.67, floored to 66, and shows
  // 0.66.
  const double ratio = std::floor(100.0 * box.GetSizeX() / box.GetSizeY()) / 100.0;
  return CVal(ratio).ToString();
}

int GetElementMode() { return AppTree().GetIntByPath("Vars.EditMode.ElementMode"); }

// The id predicate of an overlay part: the remainder keeps the sign of the
// dividend, so ids below the range pass only the test for part 0.
std::function<bool(int)> IsPart(int part) {
  // Id 4184317 lies 13 past the first id and 13 % 4 is 1, so it is a ratio label. Only the part is
  // tested here; whether the id belongs to an existing group is left to FindEventGroup.
  return [part](int id) { return (id - CFeatureIslandGroups::FIRST_PICK_ID) % 4 == part; };
}

// Mode 0 writes Select and ResetBefore, mode 1 Select alone, mode 2 DeSelect alone. The caller
// adds what to select, by names or by ids.
CRef MakeSelectParams(const char* primType, int mode) {
  CRef params = NTZR::NewValOfType(CVal::TYPE_TABLE);
  params->Add("PrimType", NewVal(primType));
  if (mode == 2) {
    params->Add("DeSelect", NewVal(true));
  } else {
    params->Add("Select", NewVal(true));
    if (mode == 0) params->Add("ResetBefore", NewVal(true));
  }
  return params;
}

// The visible islands whose UV box has its centre in the tile's box.
std::vector<int> CollectTileIslands(const NTZR::CMultiMeshUV& mesh, const NTZR::CBox2D& tile) {
  std::vector<std::uint32_t> visible;
  mesh.GetIslandIDs(visible, false, true, false);
  std::vector<int> islands;
  for (std::uint32_t id : visible) {
    const NTZR::CBox3D box = mesh.GetIsland(id).GetBox3dByPath("BBoxUV");
    // An island across a tile border goes by its centre: one spanning u 0.8 to 1.4 has its centre
    // at 1.1 and so counts for the tile from 1 to 2, not for the one from 0 to 1.
    if (tile.Contains(box.GetBox2D().GetCenter())) islands.push_back(static_cast<int>(id));
  }
  return islands;
}

// The visible islands of the group and of its descendants, each group's
// block in front of those gathered before it.
std::vector<int> CollectSubtreeIslands(const CRef& group) {
  std::vector<int> islands;
  NTZR::CSubMeshGroup::ForEachGroup(group, -1, [&islands](CRef visited) {
    std::vector<std::uint32_t> own;
    // The cast is unchecked and relies on the walk visiting nothing but CSubMeshGroup nodes.
    static_cast<const NTZR::CSubMeshGroup&>(*visited).GetIslandIDs(own, false, true, false);
    // Inserting at the front reverses the order of the blocks but not the order inside them: a
    // group with 1, 2 visited before one with 3 yields 3, 1, 2.
    islands.insert(islands.begin(), own.begin(), own.end());
  });
  return islands;
}

}  // namespace

// ---- Group list and looks ------------------------------------------------------------

std::vector<CFeatureIslandGroups::SGroupEntry> CFeatureIslandGroups::CollectGroupList() {
  std::vector<SGroupEntry> groups;
  const NTZR::CMultiMeshUV* mesh = FindDocumentMesh();
  // An empty list stands for both a missing mesh and a missing tree; callers then draw nothing and
  // find no group for an event.
  if (mesh == nullptr || !mesh->Exists("RootGroup")) return groups;
  std::vector<NTZR::SGroupPath> paths;
  NTZR::CSubMeshGroup::CollectGroupPaths(mesh->Get("RootGroup"), paths, -1, "RootGroup");
  groups.reserve(paths.size());
  for (NTZR::SGroupPath& found : paths) {
    // A group's name is its key, the last part of its path.
    std::string name = found.Path.substr(found.Path.rfind('.') + 1);
    // The name had to be cut out before the path is moved away here. For the root's path, which
    // has no dot, rfind returns npos, and npos + 1 wraps to 0, so the whole path becomes the name.
    groups.push_back({std::move(found.Group), std::move(name), std::move(found.Path)});
  }
  return groups;
}

// "AB" sums to 65 + 66 = 131, times 5 is 655, modulo 36 is 7, so the hue is 7/36. The order of the
// letters plays no part: "BA" gets the same hue. The signed cast makes the sum independent of the
// platform's char type.
double CFeatureIslandGroups::GetGroupHue(const std::string& name) {
  int sum = 0;
  for (char c : name) sum += static_cast<signed char>(c);
  return ((sum * 5) % 36) / 36.0;
}

// The colour depends on the name alone, so a group keeps it through every rebuild of the overlay.
// The wx conversion yields bytes, hence the division by 255.
CTZRGLWidget::RGBA CFeatureIslandGroups::GetGroupColour(const std::string& name) {
  const double hue = GetGroupHue(name);
  const wxImage::RGBValue rgb = wxImage::HSVtoRGB(wxImage::HSVValue(hue, 0.35, 0.65 + 0.25 * hue));
  return {rgb.red / 255.0f, rgb.green / 255.0f, rgb.blue / 255.0f, 1.0f};
}

// Column 2, row 0 reads "Tile u3 v1" for "_U_V", which counts from one, and "Tile u2 v0" for
// "_u_v", which counts from zero. The comparison is case-sensitive, and an unknown preference
// leaves just "Tile ".
std::string CFeatureIslandGroups::GetTileLabel(int u, int v, const std::string& tileIdDisplay) {
  std::string text = "Tile ";
  if (tileIdDisplay == "UDim")
    text += NTZR::GetUDIMTileText(u, v, 10);
  else if (tileIdDisplay == "_U_V")
    text += "u" + std::to_string(u + 1) + " v" + std::to_string(v + 1);
  else if (tileIdDisplay == "_u_v")
    text += "u" + std::to_string(u) + " v" + std::to_string(v);
  return text;
}

// Only the upper right corner moves; the lower left one and the z range are copied. For a box from
// 0 to 1, du = 0.25 gives xmax 1.25, while du = -1.5 would give -0.5 and is held at 0, a box of
// zero width.
NTZR::CBox3D CFeatureIslandGroups::ResizeBox(const NTZR::CBox3D& pressBox, double du, double dv) {
  // A degenerate view gives no measurable pixel size: the corner stays.
  if (!std::isfinite(du)) du = 0.0;
  if (!std::isfinite(dv)) dv = 0.0;
  // The corner never passes the opposite one: a box turned inside out has a
  // negative size, which the packer turns into NaN coordinates.
  const double xmax = std::max(pressBox.GetXMin(), pressBox.GetXMax() + du);
  const double ymax = std::max(pressBox.GetYMin(), pressBox.GetYMax() + dv);
  return {pressBox.GetXMin(), xmax, pressBox.GetYMin(), ymax, pressBox.GetZMin(),
          pressBox.GetZMax()};
}

// ---- Overlay ---------------------------------------------------------------------------

void CFeatureIslandGroups::OnDataChanged(NTZR::CRef) {
  // The old widgets go first, since their pick ids refer to positions in the previous list. A
  // gesture survives a rebuild because its state and press values are kept in the panel, not in
  // the widgets.
  DeleteGLWidgets();
  const std::vector<SGroupEntry> groups = CollectGroupList();
  // Entry 0, the root, gets no widget and only supplies pack defaults. The index passed on must be
  // the position in this list, because FindEventGroup uses it to look the group up again.
  for (std::size_t i = 1; i < groups.size(); ++i) {
    m_glWidgets.push_back(DrawGroups(groups[i], static_cast<int>(i), *groups[0].group));
  }
}

CTZRGLWidgetPtr CFeatureIslandGroups::DrawGroups(const SGroupEntry& entry, int index,
                                                 const CVal& root) {
  CTZRGLWidgetPtr owner(new CTZRGLWidget(kTilePass, kBoxAndLabelPass, kOutlinePass));
  auto& widget = static_cast<CTZRGLWidget&>(*owner);
  widget.AddPickPass(kPickPass);
  const CVal& group = *entry.group;
  const CVal& app = AppTree();
  // Entry 2 starts at 4184304 + 8 = 4184312, so its name, ratio, "islands" and " X " labels answer
  // for 4184312 to 4184315.
  const int firstId = FIRST_PICK_ID + 4 * index;
  const NTZR::CBox2D box = group.GetBox3dByPath("TopoStable.Box").GetBox2D();
  const bool isTile = IsTrue(group, "IsTile");
  const bool locked = IsTrue(group, "TopoStable.Pack.Locked");
  // Box and labels take the first match of selected, locked and tile, else the base colour. Island
  // outlines keep the base colour throughout, and the box's line width looks at the lock alone, so
  // a selected locked group is cyan with a thick box.
  const RGBA base = GetGroupColour(entry.name);
  RGBA boxColour = base;
  if (IsTrue(group, "TopoStable.Selected"))
    boxColour = kSelectedColour;
  else if (locked)
    boxColour = kLockedColour;
  else if (isTile)
    boxColour = kTileColour;

  // Tiles show their box whatever the display switch says; other groups follow it.
  if (isTile || app.GetBoolByPath("Vars.Groups.ShowBBoxes")) {
    const RGBA colour = {boxColour[0], boxColour[1], boxColour[2], 0.75f};
    AddUVDrawable(widget, kBoxAndLabelPass, colour, locked ? 3.0f : 1.0f)
        .m_primSet.SetBox2D(kLines, box);
  }
  if (!isTile && app.GetBoolByPath("Vars.Groups.ShowOutlines"))
    AddIslandOutlines(widget, group, base);
  if (isTile) AddTileBackground(widget, group, root, box);

  const bool showLabels = app.GetBoolByPath("Vars.Groups.ShowLabels");
  if (!isTile && showLabels) {
    // Anchored at the upper right corner, the one a resize drag moves, so the handle sits on the
    // corner it controls.
    widget.AddTextLabel(MakeRatioText(box), kLabelTextColour, boxColour, firstId + PART_RATIO,
                        {0.0, 0.0, 0.0}, NewVal(NTZR::CVector3(box.GetXMax(), box.GetYMax(), 0.0)),
                        kLabelMargin, 2, kBoxAndLabelPass, kPickPass);
  }
  if (isTile || showLabels) {
    const CRef anchor = NewVal(NTZR::CVector3(box.GetXMin(), box.GetYMin(), 0.0));
    // The labels form a row from the lower left corner, each placed by the widths returned before
    // it, so they must be added in this order. Widths 60 and 12 put " X " at 61 and "islands" at
    // 74.
    const int nameWidth = widget.AddTextLabel(MakeNameLabelText(entry, isTile), kLabelTextColour,
                                              boxColour, firstId + PART_NAME, {0.0, 0.0, 0.0},
                                              anchor, kLabelMargin, 0, kBoxAndLabelPass, kPickPass);
    const int closeWidth = widget.AddTextLabel(
        " X ", kLabelTextColour, boxColour, firstId + PART_CLOSE, {nameWidth + 1.0, 0.0, 0.0},
        anchor, kLabelMargin, 0, kBoxAndLabelPass, kPickPass);
    // Selecting a group's islands is offered in island mode only, so the label is left out in
    // other modes.
    if (GetElementMode() == CEditMode::ELEMENT_ISLAND) {
      widget.AddTextLabel("islands", kLabelTextColour, boxColour, firstId + PART_ISLANDS,
                          {nameWidth + closeWidth + 2.0, 0.0, 0.0}, anchor, kLabelMargin, 0,
                          kBoxAndLabelPass, kPickPass);
    }
    // A tile answers for its resize handle too, though it shows none.
    widget.m_handledIds.insert(firstId + PART_NAME);
    widget.m_handledIds.insert(firstId + PART_RATIO);
  }

  // Releases and motion are bound as well as presses, because the machine needs them to follow a
  // drag and to notice that the buttons no longer match.
  for (const wxEventTypeTag<wxMouseEvent>& type :
       {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP, wxEVT_RIGHT_DOWN,
        wxEVT_RIGHT_UP, wxEVT_MOTION}) {
    widget.Bind(type, &CFeatureIslandGroups::OnMouse, this);
  }
  return owner;
}

// ---- Mouse -----------------------------------------------------------------------------

void CFeatureIslandGroups::BuildMachine() {
  using namespace NMouseOperation;
  CAppHost& host = GetAppHost();
  const std::vector<unsigned> anySelect = {SELECT,           SELECT_TRANSLATE, SELECT_SCALE,
                                           SELECT_ROTATE,    ADD_SELECT,       ADD_SELECT_TRANSLATE,
                                           ADD_SELECT_SCALE, ADD_SELECT_ROTATE};
  // Adapts a member function and a fixed number to the machine's callback. The number is the mode
  // for the select members and the step for ResizeGroupBox.
  auto action = [this](void (CFeatureIslandGroups::*member)(CTZRGLMouseEvent&, int), int mode) {
    return [this, member, mode](CTZRGLMouseEvent& event) { (this->*member)(event, mode); };
  };
  m_machine.AddState(kInitial);
  m_machine.AddState("Handling", action(&CFeatureIslandGroups::ResizeGroupBox, 0),
                     action(&CFeatureIslandGroups::ResizeGroupBox, 1),
                     action(&CFeatureIslandGroups::ResizeGroupBox, 2));
  // The select states have an action for the press alone, so holding the button or moving the
  // mouse does not repeat the command.
  m_machine.AddState("Select", action(&CFeatureIslandGroups::SelectGroup, 0));
  m_machine.AddState("SelectAdd", action(&CFeatureIslandGroups::SelectGroup, 1));
  m_machine.AddState("DeSelect", action(&CFeatureIslandGroups::SelectGroup, 2));
  m_machine.AddState("SelectContent", action(&CFeatureIslandGroups::SelectGroupContent, 0));
  m_machine.AddState("SelectAddContent", action(&CFeatureIslandGroups::SelectGroupContent, 1));
  m_machine.AddState("DeSelectContent", action(&CFeatureIslandGroups::SelectGroupContent, 2));

  m_machine.AddTransition(host.MakeMouseGuard(anySelect, true, true, IsPart(PART_RATIO)), "",
                          "Handling");
  // No part is required here, so the drag can end wherever the pointer has got to.
  m_machine.AddTransition(host.MakeMouseGuard(anySelect, false, false, {}), "Handling", kInitial);
  // A press on a part enters its gesture state; the state ends at the first
  // event whose held buttons no longer match the operation.
  struct SClick {
    unsigned operation;
    int part;
    const char* state;
  };
  for (const SClick& click :
       {SClick{SELECT, PART_NAME, "Select"}, SClick{ADD_SELECT, PART_NAME, "SelectAdd"},
        SClick{DESELECT, PART_NAME, "DeSelect"}, SClick{SELECT, PART_CLOSE, "DeSelect"},
        SClick{SELECT, PART_ISLANDS, "SelectContent"},
        SClick{ADD_SELECT, PART_ISLANDS, "SelectAddContent"},
        SClick{DESELECT, PART_ISLANDS, "DeSelectContent"}}) {
    m_machine.AddTransition(host.MakeMouseGuard({click.operation}, true, true, IsPart(click.part)),
                            "", click.state);
    // "DeSelect" is entered both by DESELECT on the name and by SELECT on " X ", so it receives
    // one exit for each operation. Its work is done on entry, so it does not matter which exit
    // fires.
    m_machine.AddTransition(host.MakeMouseGuard({click.operation}, false, false, {}), click.state,
                            kInitial);
  }
  m_machine.m_currentState = kInitial;
}

void CFeatureIslandGroups::OnMouse(wxMouseEvent& event) {
  // The reference cast throws std::bad_cast for a plain wxMouseEvent: this handler serves only
  // events that carry the overlay's GL data.
  auto& glEvent = dynamic_cast<CTZRGLMouseEvent&>(event);
  const std::string& state = m_machine.Dispatch(glEvent);
  // The widget keeps the mouse until the gesture ends; the event is taken
  // either way, so the viewport's own machine never sees it.
  glEvent.m_capturedId = state == kInitial ? -1 : event.GetId();
}

const CFeatureIslandGroups::SGroupEntry* CFeatureIslandGroups::FindEventGroup(
    const std::vector<SGroupEntry>& groups, const wxMouseEvent& event) {
  const int id = event.GetId();
  // Needed because ids below the range can pass the part 0 guard, and a negative difference would
  // turn into a huge index.
  if (id < FIRST_PICK_ID) return nullptr;
  // The division drops the part: 4184317 is 13 past the start, and 13 / 4 gives entry 3.
  const std::size_t index = static_cast<std::size_t>((id - FIRST_PICK_ID) / 4);
  // Refuses the root and positions past the end of a list that has become shorter. The returned
  // pointer leads into the caller's list and is valid only as long as that list.
  if (index < 1 || index >= groups.size()) return nullptr;
  return &groups[index];
}

void CFeatureIslandGroups::SelectGroup(CTZRGLMouseEvent& event, int mode) {
  const std::vector<SGroupEntry> groups = CollectGroupList();
  const SGroupEntry* entry = FindEventGroup(groups, event);
  if (entry == nullptr) return;
  CRef params = MakeSelectParams("IslandGroup", mode);
  // The command gets the group's name, not its path, in a list of one.
  params->Add("Names", NewVal(std::vector<std::string>{entry->name}));
  RunCommand(TZRID_CMD_SELECT, *params, true);
}

void CFeatureIslandGroups::SelectGroupContent(CTZRGLMouseEvent& event, int mode) {
  const std::vector<SGroupEntry> groups = CollectGroupList();
  const SGroupEntry* entry = FindEventGroup(groups, event);
  const NTZR::CMultiMeshUV* mesh = FindDocumentMesh();
  if (entry == nullptr || mesh == nullptr) return;
  std::vector<int> islands;
  // A tile selects by position, taking islands of whatever group lie in its box; another group
  // selects by membership, including its subgroups.
  if (IsTrue(*entry->group, "IsTile")) {
    islands = CollectTileIslands(*mesh, entry->group->GetBox3dByPath("TopoStable.Box").GetBox2D());
  } else {
    islands = CollectSubtreeIslands(entry->group);
  }
  CRef params = MakeSelectParams("Island", mode);
  // An empty list is still sent; in mode 0 it goes out together with ResetBefore.
  params->Add("IDs", NewVal(islands));
  params->Add("List", NewVal(true));
  RunCommand(TZRID_CMD_SELECT, *params, true);
}

void CFeatureIslandGroups::ResizeGroupBox(CTZRGLMouseEvent& event, int step) {
  const std::vector<SGroupEntry> groups = CollectGroupList();
  const SGroupEntry* entry = FindEventGroup(groups, event);
  if (entry == nullptr) return;
  // Later steps measure from these values, so they are stored once, at the press.
  if (step == 0) {
    m_pressX = event.GetX();
    m_pressY = event.GetY();
    m_pressBox = entry->group->GetBox3dByPath("TopoStable.Box");
  }
  // Screen y grows downwards, v upwards.
  NTZR::CVector3 delta(0.0, 0.0, 0.0);
  if (event.m_canvas != nullptr)
    delta = event.m_canvas->PixelsToWorld(event.GetX() - m_pressX, m_pressY - event.GetY());
  // Starts from the press box and the total distance each time, not from the current box, so moves
  // do not add up and dragging back restores the original size.
  const NTZR::CBox3D box = ResizeBox(m_pressBox, delta.x, delta.y);
  // The press opens one undoable change that the drag and the release
  // update: a whole drag is one undo step and one script line.
  const CRef params = MakeDataTreeChangeParam("Lib.Mesh." + entry->path + ".TopoStable.Box",
                                              NewVal(box), step != 0, true);
  RunCommand(TZRID_CMD_SET, *params, step == 2);
}
