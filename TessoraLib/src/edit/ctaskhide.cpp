/*
 * Hides, shows or isolates islands or mesh elements by rewriting their visible and selected bits.
 * Do reads the parameters into one SOperation, refuses a bad id list, runs the base step, and has
 * NamedIDs turn the selection, the list or the whole mesh into ids. Islands take a short path that
 * edits just their own records. For vertices, edges and triangles the triangles decide: the edit
 * reaches them from the named elements, and a last pass over the mesh derives the visibility of
 * vertices and edges from theirs.
 */
#include "edit/ctaskhide.h"

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ctessora.h"
#include "engine/editingparams.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "value/cex.h"
#include "value/primtypes.h"

namespace NTZR {

namespace {

constexpr char kParams[] = "Params";
constexpr std::uint32_t kVisible = 0x1;
constexpr std::uint32_t kSelected = 0x2;

// What one run does, from the parameters.
struct SOperation {
  bool Hide = false;
  bool Isolate = false;
  bool Show = false;
  bool UseList = false;
  bool UseSelection = false;
  bool Deselect = false;
};

// The flag edit of one element: show, then hide, then deselect.
std::uint32_t Apply(std::uint32_t flags, const SOperation& op) {
  // Hide is applied after Show, so it wins when both are set: flags 0x2 become 0x3 and then 0x2
  // again. With Hide and Deselect, 0x3 goes to 0x2 and ends at 0.
  if (op.Isolate || op.Show) flags |= kVisible;
  if (op.Hide) flags &= ~kVisible;
  if (op.Deselect) flags &= ~kSelected;
  return flags;
}

// The same edit on a record that has only bit setters (edges, triangles).
template <class TElement>
void ApplyTo(TElement& element, const SOperation& op) {
  if (op.Isolate || op.Show) element.SetProperty(kVisible);
  if (op.Hide) element.ClearProperty(kVisible);
  if (op.Deselect) element.ClearProperty(kSelected);
}

// A record is live when its stored id equals its index; NamedIDs passes over the others and Do
// refuses them in a list. The range test has to come first, because the record lookup needs a
// valid index. Islands have the range test alone.
bool IsLive(const CMultiMeshUV& mesh, PRIMTYPES kind, std::uint32_t id) {
  switch (kind) {
    case PRIMTYPE_VERTEX:
      return id < mesh.GetVertsNB() && mesh.GetVert(id).GetID() == id;
    case PRIMTYPE_EDGE:
      return id < mesh.GetEdgesNB() && mesh.GetEdge(id).GetID() == id;
    case PRIMTYPE_TRIANGLE:
      return id < mesh.GetTrisNB() && mesh.GetTri(id).GetID() == id;
    case PRIMTYPE_ISLAND:
      return id < mesh.GetIslandsNB();
    default:
      return true;
  }
}

std::uint32_t CountOf(const CMultiMeshUV& mesh, PRIMTYPES kind) {
  switch (kind) {
    case PRIMTYPE_VERTEX:
      return mesh.GetVertsNB();
    case PRIMTYPE_EDGE:
      return mesh.GetEdgesNB();
    case PRIMTYPE_TRIANGLE:
      return mesh.GetTrisNB();
    case PRIMTYPE_ISLAND:
      return mesh.GetIslandsNB();
    default:
      return 0;
  }
}

// True when the element is named by the selection rule of its kind.
bool IsSelectedForHide(const CMultiMeshUV& mesh, PRIMTYPES kind, std::uint32_t id) {
  switch (kind) {
    case PRIMTYPE_VERTEX:
      return (mesh.GetVert(id).GetProperties() & kSelected) != 0;
    case PRIMTYPE_EDGE:
      // A hidden edge may keep its selected bit; it is not named.
      return mesh.GetEdge(id).HasProperty(kVisible | kSelected);
    case PRIMTYPE_TRIANGLE:
      return mesh.GetTri(id).HasProperty(kSelected);
    case PRIMTYPE_ISLAND:
      return mesh.GetIsland(id).HasProperty(kSelected);
    default:
      return false;
  }
}

// The named ids of kind: the selected ones, the list, or all live ones.
std::vector<std::uint32_t> NamedIDs(const CMultiMeshUV& mesh, PRIMTYPES kind, const SOperation& op,
                                    const std::vector<int>& list) {
  std::vector<std::uint32_t> ids;
  if (op.UseSelection) {
    for (std::uint32_t id = 0; id < CountOf(mesh, kind); ++id) {
      if (IsLive(mesh, kind, id) && IsSelectedForHide(mesh, kind, id)) ids.push_back(id);
    }
  } else if (op.UseList) {
    // Do has refused negative and dead ids before this branch can run, so the cast keeps each
    // value. Repeated ids stay in, which changes nothing because the edits only set or clear bits.
    for (const int id : list) ids.push_back(static_cast<std::uint32_t>(id));
  } else {
    for (std::uint32_t id = 0; id < CountOf(mesh, kind); ++id) {
      if (IsLive(mesh, kind, id)) ids.push_back(id);
    }
  }
  return ids;
}

void HideIslands(CMultiMeshUV& mesh, const std::vector<std::uint32_t>& islands,
                 const SOperation& op) {
  // Clearing must come before the loop over the named islands, which makes those visible again.
  // With islands 0 to 2 and only 1 named, all three are cleared and 1 is set; with none named, all
  // stay hidden.
  if (op.Isolate) {
    for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
      mesh.GetIsland(i).ClearProperty(CSubMesh::PROPERTY_VISIBLE);
    }
  }
  for (const std::uint32_t i : islands) {
    CSubMesh& island = mesh.GetIsland(i);
    if (op.Isolate || op.Show) island.SetProperty(CSubMesh::PROPERTY_VISIBLE);
    if (op.Hide) island.ClearProperty(CSubMesh::PROPERTY_VISIBLE);
    if (op.Deselect) island.ClearProperty(CSubMesh::PROPERTY_SELECTED);
  }
}

void HideElements(CMultiMeshUV& mesh, PRIMTYPES kind, const std::vector<std::uint32_t>& named,
                  const SOperation& op) {
  std::vector<std::uint32_t> verts;
  std::vector<std::uint32_t> edges;
  std::vector<std::uint32_t> tris;
  for (const std::uint32_t id : named) {
    if (kind == PRIMTYPE_VERTEX) {
      const CVertexUV& vertex = mesh.GetVert(id);
      verts.push_back(id);
      for (std::uint32_t k = 0; k < vertex.GetEdgesNB(); ++k) edges.push_back(vertex.GetEdgeID(k));
      for (std::uint32_t k = 0; k < vertex.GetTrisNB(); ++k) tris.push_back(vertex.GetTriID(k));
    } else if (kind == PRIMTYPE_EDGE) {
      const CEdgeUV& edge = mesh.GetEdge(id);
      edges.push_back(id);
      verts.push_back(edge.GetVertID(0));
      verts.push_back(edge.GetVertID(1));
      for (std::uint32_t k = 0; k < edge.GetTrisNB(); ++k) tris.push_back(edge.GetTriID(k));
    } else if (kind == PRIMTYPE_TRIANGLE) {
      const CTriUV& tri = mesh.GetTri(id);
      tris.push_back(id);
      for (std::uint32_t k = 0; k < 3; ++k) {
        edges.push_back(tri.GetEdgeID(k));
        verts.push_back(tri.GetVertID(k));
      }
    }
  }
  // Polygons are edited whole, so triangles that share a polygon with a gathered one join the
  // list. Their vertices and edges are not added to the other two lists: the last pass settles the
  // visibility of those, while Deselect reaches just the ones gathered above.
  mesh.ExpandTrisToPolys(tris);

  // When the kind names nothing the three lists are empty, so nothing after this step makes a
  // triangle visible again.
  if (op.Isolate) {
    for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
      CVertexUV& vertex = mesh.GetVert(v);
      vertex.SetProperties(vertex.GetProperties() & ~kVisible);
    }
    for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) mesh.GetEdge(e).ClearProperty(kVisible);
    for (std::uint32_t t = 0; t < mesh.GetTrisNB(); ++t) mesh.GetTri(t).ClearProperty(kVisible);
  }
  for (const std::uint32_t v : verts) {
    CVertexUV& vertex = mesh.GetVert(v);
    vertex.SetProperties(Apply(vertex.GetProperties(), op));
  }
  for (const std::uint32_t e : edges) ApplyTo(mesh.GetEdge(e), op);
  for (const std::uint32_t t : tris) ApplyTo(mesh.GetTri(t), op);

  // Vertices and edges follow their triangles.
  const auto anyVisible = [&mesh](const auto& element) {
    // An element without triangles comes out hidden. An edge between a hidden and a visible
    // triangle stays visible, so hiding one polygon does not strip the border from its neighbour.
    for (std::uint32_t k = 0; k < element.GetTrisNB(); ++k) {
      if (mesh.GetTri(element.GetTriID(k)).HasProperty(kVisible)) return true;
    }
    return false;
  };
  // The pass covers the live vertices of the whole mesh, not just the gathered ones, because the
  // polygon widening also changes triangles whose corners are in no list. It overrides the visible
  // bits written above and leaves the selected bits alone.
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) {
    CVertexUV& vertex = mesh.GetVert(v);
    if (vertex.GetID() != v) continue;
    const std::uint32_t flags = vertex.GetProperties();
    vertex.SetProperties(anyVisible(vertex) ? flags | kVisible : flags & ~kVisible);
  }
  for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
    CEdgeUV& edge = mesh.GetEdge(e);
    if (edge.GetID() != e) continue;
    if (anyVisible(edge)) {
      edge.SetProperty(kVisible);
    } else {
      edge.ClearProperty(kVisible);
    }
  }
}

}  // namespace

CTaskHide::CTaskHide(CRef given) : CTask(UNDO_FLAGS, "Hide/UnHide", true) {
  // The empty table stands in for a null handle, since the parameter constructor takes a value by
  // reference.
  const CRef empty = NewValOfType(TYPE_TABLE);
  Add(kParams, CRef(new CTaskHideParams(given ? *given : *empty)), true);
}

CTaskHide::CTaskHide(const CTaskHide& other) : CTask(other) {}

CTaskHide::~CTaskHide() = default;

CVal* CTaskHide::Clone() const { return new CTaskHide(*this); }

const CTaskHideParams& CTaskHide::GetParams() const {
  return dynamic_cast<const CTaskHideParams&>(*GetNode(kParams));
}

void CTaskHide::Do(CTessora& lib) {
  const CTaskHideParams& params = GetParams();
  const auto on = [&params](const char* key) {
    return params.Exists(key) && params.GetBoolByPath(key);
  };
  SOperation op;
  op.Hide = on("Hide");
  op.Isolate = on("Isolate");
  op.Show = on("Show");
  // UseList is a list, not a switch, and its presence turns it on. An empty list therefore names
  // nothing, whereas a missing one, without UseSelection, names every live element.
  op.UseList = params.Exists("UseList");
  op.UseSelection = on("UseSelection");
  op.Deselect = on("Deselect");
  const std::string kindName = params.GetStringByPath("PrimType");
  const PRIMTYPES kind = PrimTypeFromName(kindName);
  const std::vector<int> list = op.UseList ? params.GetIntsByPath("UseList") : std::vector<int>();

  CMultiMeshUV& mesh = lib.GetMesh();
  const bool named = kind == PRIMTYPE_VERTEX || kind == PRIMTYPE_EDGE ||
                     kind == PRIMTYPE_TRIANGLE || kind == PRIMTYPE_ISLAND;
  if (named && op.UseList && !op.UseSelection) {
    // A wrong id would write flags outside the records, or half the list
    // would apply before the bad one threw.
    for (const int id : list) {
      if (id < 0 || !IsLive(mesh, kind, static_cast<std::uint32_t>(id))) {
        throw CEx("Hide/UnHide: Invalid " + kindName + " ID: " + std::to_string(id));
      }
    }
  }

  // The base step follows the checks, so a refused list throws before the undo capture starts, and
  // it precedes the first edit, so the old flag words are still there to record.
  CTask::Do(lib);
  const std::vector<std::uint32_t> ids =
      named ? NamedIDs(mesh, kind, op, list) : std::vector<std::uint32_t>();
  if (kind == PRIMTYPE_ISLAND) {
    HideIslands(mesh, ids, op);
  } else {
    HideElements(mesh, kind, ids, op);
  }
  EndUndoCapture(lib);
}

}  // namespace NTZR
