/*
 * Computes new positions for mesh vertices under a named operation: projecting 3D onto a plane,
 * snapping or fitting to a grid, aligning, flipping or straightening. The mesh is only read;
 * results are records carrying an island number, a vertex index inside that island and the new
 * position. GeometricalMoves tests the mode and primitive kind in turn. Outside the straightening
 * modes it has sets of records built, rewrites their positions and joins them into one list.
 * Straightening gathers selected vertices or edges straight from the mesh. A combination that no
 * branch takes ends in an exception.
 */
#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>

#include "geometry/ngeomtools_fitting.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "mesh/ngeomtools_groups.h"
#include "pack/cvertexmoves.h"
#include "value/cbox3d.h"
#include "value/cex.h"

namespace NTZR {

namespace {

constexpr char kNotImplemented[] =
    "TaskMove parameter combination not implemented in GeometricalMoves.";

bool IsOneOf(const std::string& mode, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (mode == name) return true;
  }
  return false;
}

// Nearest whole number, halves away from zero, kept in double so that grid
// indices beyond 32 bits stay exact.
double RoundHalfAway(double x) { return x > 0.0 ? std::floor(x + 0.5) : std::ceil(x - 0.5); }

// The grid helpers divide by both steps, so a zero, negative, infinite or NaN step is refused
// before any set is built.
void CheckGridSize(const CVector2& gridSize) {
  const auto usable = [](double g) { return std::isfinite(g) && g > 0.0; };
  if (!usable(gridSize.x) || !usable(gridSize.y)) {
    throw CEx("The grid size must be positive and finite, not (" + std::to_string(gridSize.x) +
              ", " + std::to_string(gridSize.y) + ")");
  }
}

// Measures the positions held in the records, not those in the mesh. An empty set extends nothing,
// so a caller that needs real bounds must check for that first.
CBox3D BoxOf(const CVertexIOs& set) {
  CBox3D box;
  for (const CVertexIO& record : set) box.Extend(record.xyz);
  return box;
}

// Both IDs must be non-negative: the cast would turn -1 into a huge index.
const CVertexUV& VertOf(const CMultiMeshUV& mesh, const CVertexIO& record) {
  return mesh.GetIsland(static_cast<std::uint32_t>(record.SubMeshID))
      .GetVert(static_cast<std::uint32_t>(record.SubVertID));
}

CVertexIO RecordAt(std::uint32_t island, std::uint32_t sub, const CVector2& uv) {
  CVertexIO record;
  record.xyz = CVector3(uv.x, uv.y, 0.0);
  record.SubMeshID = static_cast<int>(island);
  record.SubVertID = static_cast<int>(sub);
  return record;
}

// Projects the 3D shape of the set along its average normal, or along the nearest coordinate axis
// when box is set. The result is scaled to the set's present UV area and centred where its UV box
// is centred now.
void ProjectSet(const CMultiMeshUV& mesh, CVertexIOs& set, bool box) {
  CBox3D xyzBox;
  CBox3D uvwBox;
  CVector3 normalSum;
  double area3D = 0.0;
  double areaUV = 0.0;
  std::unordered_set<std::uint32_t> visited;
  for (const CVertexIO& record : set) {
    const CVertexUV& vert = VertOf(mesh, record);
    xyzBox.Extend(vert.GetXYZ());
    uvwBox.Extend(vert.GetUVW());
    for (std::uint32_t i = 0; i < vert.GetTrisNB(); ++i) {
      const CTriUV& tri = vert.GetTri(i);
      // A triangle is met once per vertex it shares with the set, so its ID is remembered and its
      // areas count once. Fill-in triangles are left out of the normal and of both areas.
      if (tri.HasProperty(CTriUV::PROPERTY_FILLIN) || !visited.insert(vert.GetTriID(i)).second) {
        continue;
      }
      const CVertexUV& a = mesh.GetVert(tri.GetVertID(0));
      const CVertexUV& b = mesh.GetVert(tri.GetVertID(1));
      const CVertexUV& c = mesh.GetVert(tri.GetVertID(2));
      const CVector3 cross = (b.GetXYZ() - a.GetXYZ()).Cross(c.GetXYZ() - a.GetXYZ());
      const double area = cross.Length() / 2.0;
      // The cross product is already twice the area long, so large triangles dominate the normal
      // strongly.
      normalSum += cross * area;
      area3D += area;
      const CVector3 ab = b.GetUVW() - a.GetUVW();
      const CVector3 ac = c.GetUVW() - a.GetUVW();
      // The absolute value keeps mirrored triangles from cancelling the area of the others.
      areaUV += std::fabs(ab.x * ac.y - ab.y * ac.x) / 2.0;
    }
  }
  CVector3 n = normalSum;
  const double length = n.Length();
  // Without 3D area there is no plane to project on: the set stays as it is
  // rather than being blown up by an infinite scale.
  if (!(length > 0.0) || !(area3D > 0.0) || !std::isfinite(length)) return;
  n = n * (1.0 / length);
  if (box) {
    const CVector3 axes[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    CVector3 best = axes[0];
    for (const CVector3& axis : axes) {
      // The strict comparison lets the earlier axis win a tie: a normal halfway between +X and +Y
      // stays on +X.
      if (axis.Dot(n) > best.Dot(n)) best = axis;
    }
    n = best;
  }
  CVector3 u;
  CVector3::GetOrthogonal(n, u);
  // This order makes u, v and n right-handed, so triangles facing along n are not mirrored in UV.
  const CVector3 v = n.Cross(u);
  // Areas grow with the square of lengths, hence the root: a UV area of 1 over a 3D area of 4
  // gives a factor of 0.5.
  const double k = std::sqrt(areaUV / area3D);
  const CVector3 fromCentre = xyzBox.GetCenter();
  const CVector3 toCentre = uvwBox.GetCenter();
  for (CVertexIO& record : set) {
    const CVector3 d = VertOf(mesh, record).GetXYZ() - fromCentre;
    record.xyz = CVector3(k * u.Dot(d) + toCentre.x, k * v.Dot(d) + toCentre.y, 0.0);
  }
}

void SnapSet(const CMultiMeshUV& mesh, CVertexIOs& set, const CVector2& grid) {
  for (CVertexIO& record : set) {
    // Interior vertices keep the position their record came with, and the record is still
    // returned.
    if (VertOf(mesh, record).IsInterior()) continue;
    // With a step of 0.25, 0.3 is 1.2 steps and goes to 0.25, while 0.375 is 1.5 steps and goes to
    // 0.5.
    record.xyz.x = RoundHalfAway(record.xyz.x / grid.x) * grid.x;
    record.xyz.y = RoundHalfAway(record.xyz.y / grid.y) * grid.y;
  }
}

// Stretches the set so that its box ends on grid lines. Width and height are fitted separately, so
// proportions can change. The set must not be empty.
void FitSetToGrid(CVertexIOs& set, const CVector2& grid, const std::string& mode) {
  const CBox3D s = BoxOf(set);
  double left, right, bottom, top;
  if (mode == "FitToGridLarger") {
    left = std::floor(s.GetXMin() / grid.x), right = std::ceil(s.GetXMax() / grid.x);
    bottom = std::floor(s.GetYMin() / grid.y), top = std::ceil(s.GetYMax() / grid.y);
  } else if (mode == "FitToGridSmaller") {
    // Rounding inwards can cross the sides: with a step of 1, a set from 0.2 to 0.8 gets left 1
    // and right 0. Extending the target by both corners puts them in order again, giving 0 to 1.
    left = std::ceil(s.GetXMin() / grid.x), right = std::floor(s.GetXMax() / grid.x);
    bottom = std::ceil(s.GetYMin() / grid.y), top = std::floor(s.GetYMax() / grid.y);
  } else {
    left = RoundHalfAway(s.GetXMin() / grid.x), right = RoundHalfAway(s.GetXMax() / grid.x);
    bottom = RoundHalfAway(s.GetYMin() / grid.y), top = RoundHalfAway(s.GetYMax() / grid.y);
  }
  left *= grid.x, right *= grid.x, bottom *= grid.y, top *= grid.y;
  // A set narrower than a cell gets the cell on its side of the grid line.
  if (left == right) {
    // With a step of 1 and closest rounding, 0.7 to 0.9 puts both sides on 1. The distances are
    // 0.3 and 0.1, so the set lies below the line and gets 0 to 1; 0.1 to 0.3 also gets 0 to 1, by
    // moving the right side.
    if (std::fabs(left - s.GetXMin()) > std::fabs(left - s.GetXMax())) {
      left -= grid.x;
    } else {
      right += grid.x;
    }
  }
  if (bottom == top) {
    if (std::fabs(bottom - s.GetYMin()) > std::fabs(bottom - s.GetYMax())) {
      bottom -= grid.y;
    } else {
      top += grid.y;
    }
  }
  CBox3D target;
  target.Extend(CVector3(left, bottom, 0.0));
  target.Extend(CVector3(right, top, 0.0));
  const CBoxTransform2 transform(s, target);
  for (CVertexIO& record : set) {
    const CVector2 uv = transform.Apply(record.xyz.GetXY());
    record.xyz.x = uv.x;
    record.xyz.y = uv.y;
  }
}

// Align (sets of connected groups) and Crush (sets of single vertices): each
// set is moved onto a side or centre line of the union box.
void AlignSets(std::vector<CVertexIOs>& sets, const std::string& side) {
  CBox3D all;
  std::vector<CBox3D> boxes;
  for (const CVertexIOs& set : sets) {
    // The boxes are measured before anything moves, so the order of the sets does not affect the
    // result.
    boxes.push_back(BoxOf(set));
    all.Extend(boxes.back());
  }
  for (std::size_t i = 0; i < sets.size(); ++i) {
    const CBox3D& s = boxes[i];
    double du = 0.0;
    double dv = 0.0;
    // For sets spanning 0 to 1 and 2 to 5 in u, the union ends at 5: the first moves by 4 and the
    // second stays.
    if (side == "Right") du = all.GetXMax() - s.GetXMax();
    if (side == "Left") du = all.GetXMin() - s.GetXMin();
    if (side == "Top") dv = all.GetYMax() - s.GetYMax();
    if (side == "Bottom") dv = all.GetYMin() - s.GetYMin();
    // Vertical shifts along v and Horizontal along u, bringing box centres together.
    if (side == "Vertical") dv = all.GetCenterY() - s.GetCenterY();
    if (side == "Horizontal") du = all.GetCenterX() - s.GetCenterX();
    for (CVertexIO& record : sets[i]) {
      record.xyz.x += du;
      record.xyz.y += dv;
    }
  }
}

CVertexIOs Flatten(std::vector<CVertexIOs>& sets) {
  CVertexIOs out;
  for (CVertexIOs& set : sets) out.insert(out.end(), set.begin(), set.end());
  return out;
}

bool IsSelectedBit(std::uint32_t properties) { return (properties & 2u) != 0; }

// Align fits a separate line per island. The other modes use one mean over the selected vertices
// of the listed islands, so those end up on a common line.
CVertexIOs StraightenVertices(const CMultiMeshUV& mesh, const std::string& mode) {
  std::vector<std::uint32_t> islands;
  mesh.GetIslandIDs(islands, false, true, true);
  CVertexIOs out;
  if (mode == "Align") {
    for (const std::uint32_t i : islands) {
      const CSubMesh& island = mesh.GetIsland(i);
      std::vector<std::uint32_t> subs;
      std::vector<CVector2> points;
      for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
        if (!IsSelectedBit(island.GetVert(v).GetProperties())) continue;
        subs.push_back(v);
        points.push_back(island.GetVert(v).GetUVW().GetXY());
      }
      std::vector<CVector2> projected;
      // The projected points must keep the input order, since they are matched to subs by
      // position.
      NGeomTools::ProjectOnFittedLine(points, projected);
      for (std::size_t k = 0; k < subs.size(); ++k)
        out.push_back(RecordAt(i, subs[k], projected[k]));
    }
    return out;
  }
  double sumU = 0.0;
  double sumV = 0.0;
  for (const std::uint32_t i : islands) {
    const CSubMesh& island = mesh.GetIsland(i);
    for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
      if (!IsSelectedBit(island.GetVert(v).GetProperties())) continue;
      out.push_back(RecordAt(i, v, island.GetVert(v).GetUVW().GetXY()));
      sumU += island.GetVert(v).GetU();
      sumV += island.GetVert(v).GetV();
    }
  }
  const double count = static_cast<double>(out.size());
  if (count != 0.0) sumU /= count, sumV /= count;
  for (CVertexIO& record : out) {
    // Selected v values of 0, 0.2 and 0.7 become 0.3, and u stays.
    if (mode == "Horizontalize") record.xyz.y = sumV;
    if (mode == "Verticalize") record.xyz.x = sumU;
  }
  return out;
}

CVertexIOs StraightenEdges(const CMultiMeshUV& mesh, const std::string& mode) {
  std::vector<std::uint32_t> islands;
  mesh.GetIslandIDs(islands, false, true, true);
  CVertexIOs out;
  for (const std::uint32_t i : islands) {
    const CSubMesh& island = mesh.GetIsland(i);
    std::unordered_set<std::uint32_t> edges;
    for (std::uint32_t e = 0; e < island.GetEdgesNB(); ++e) {
      // Edges are collected by mesh-wide ID, not by their index in the island, because the lookups
      // below go through the mesh.
      if (IsSelectedBit(island.GetEdge(e).GetProperties())) edges.insert(island.GetEdge(e).GetID());
    }
    NGeomTools::IdGroups groups;
    NGeomTools::GetEdgeGroups(mesh, edges, groups);
    std::vector<std::vector<std::uint32_t>> groupSubs(groups.size());
    std::vector<std::vector<CVector2>> groupPoints(groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
      for (const std::uint32_t e : groups[g]) {
        for (std::uint32_t end = 0; end < 2; ++end) {
          const std::uint32_t vertex = mesh.GetEdge(e).GetVertID(end);
          // Records need the index inside the island, while edges give mesh-wide vertex IDs. A
          // vertex shared by edges of a group is listed once per edge and so returns several
          // records.
          groupSubs[g].push_back(island.GetVertSubID(vertex));
          groupPoints[g].push_back(mesh.GetVert(vertex).GetUVW().GetXY());
        }
      }
    }
    CVector2 direction(mode == "Verticalize" ? 0.0 : 1.0, mode == "Verticalize" ? 1.0 : 0.0);
    if (mode == "Parallelize") {
      direction = CVector2();
      for (const auto& points : groupPoints) {
        CVector2 point;
        CVector2 along;
        NGeomTools::FitLine2D(points, point, along);
        // A line's direction has no inherent sign, so those pointing down are turned round before
        // averaging; otherwise (0.6, 0.8) and (-0.6, -0.8) would cancel out.
        if (along.y < 0.0) along = CVector2(-along.x, -along.y);
        direction = direction + along;
      }
      if (!groups.empty()) {
        direction = CVector2(direction.x / groups.size(), direction.y / groups.size());
      }
    }
    for (std::size_t g = 0; g < groups.size(); ++g) {
      std::vector<CVector2> projected;
      if (mode == "Align") {
        NGeomTools::ProjectOnFittedLine(groupPoints[g], projected);
      } else {
        // One direction serves the whole island, but the groups are projected separately, so they
        // become parallel without being merged onto one line.
        NGeomTools::ProjectOnLineThroughCentroid(direction, groupPoints[g], projected);
      }
      for (std::size_t k = 0; k < groupSubs[g].size(); ++k) {
        out.push_back(RecordAt(i, groupSubs[g][k], projected[k]));
      }
    }
  }
  return out;
}

}  // namespace

CVertexIOs CVertexMoves::GeometricalMoves(PRIMTYPES kind, bool processSelection, std::string mode,
                                          const CMultiMeshUV& mesh, const CVector2& gridSize,
                                          double axisPosition) {
  std::vector<CVertexIOs> sets;
  if (mode == "ProjectBox" || mode == "ProjectAvgNormal") {
    ConstructSetsToTransform(mesh, processSelection, kind, CONSTRUCTSET_CONNECTED, sets);
    for (CVertexIOs& set : sets) ProjectSet(mesh, set, mode == "ProjectBox");
    return Flatten(sets);
  }
  if (mode == "SnapToGrid") {
    CheckGridSize(gridSize);
    ConstructSetsToTransform(mesh, processSelection, kind, CONSTRUCTSET_CONNECTED, sets);
    for (CVertexIOs& set : sets) SnapSet(mesh, set, gridSize);
    return Flatten(sets);
  }
  if (IsOneOf(mode, {"FitToGridLarger", "FitToGridSmaller", "FitToGridClosest"})) {
    CheckGridSize(gridSize);
    ConstructSetsToTransform(mesh, processSelection, kind, CONSTRUCTSET_CONNECTED, sets);
    for (CVertexIOs& set : sets) {
      if (!set.empty()) FitSetToGrid(set, gridSize, mode);
    }
    return Flatten(sets);
  }
  if (kind != PRIMTYPE_POLYGON) {
    // The prefix test comes first because substr(5) throws on a shorter mode. Plain Align leaves
    // an empty rest, matches no side and falls through to the straightening below.
    if (mode.rfind("Align", 0) == 0 &&
        IsOneOf(mode.substr(5), {"Right", "Left", "Top", "Bottom", "Vertical", "Horizontal"})) {
      ConstructSetsToTransform(mesh, processSelection, kind, CONSTRUCTSET_CONNECTED, sets);
      AlignSets(sets, mode.substr(5));
      return Flatten(sets);
    }
    if (mode.rfind("Crush", 0) == 0 &&
        IsOneOf(mode.substr(5), {"Right", "Left", "Top", "Bottom", "Vertical", "Horizontal"})) {
      // With one vertex per set the boxes have no extent, so the vertices themselves land on the
      // chosen line and the shape collapses onto it.
      ConstructSetsToTransform(mesh, processSelection, kind, CONSTRUCTSET_EACH_VERTEX, sets);
      AlignSets(sets, mode.substr(5));
      return Flatten(sets);
    }
    if (mode == "FlipHorizontal" || mode == "FlipVertical") {
      ConstructSetsToTransform(mesh, processSelection, kind, CONSTRUCTSET_ALL, sets);
      CVertexIOs all = Flatten(sets);
      const bool horizontal = mode == "FlipHorizontal";
      double axis = axisPosition;
      // The largest double stands for no given axis: the flip then runs about the centre of the
      // joint box, which leaves that box in place.
      if (axisPosition == std::numeric_limits<double>::max()) {
        const CBox3D box = BoxOf(all);
        axis = horizontal ? box.GetCenterX() : box.GetCenterY();
      }
      for (CVertexIO& record : all) {
        double& coordinate = horizontal ? record.xyz.x : record.xyz.y;
        // Mirrors about the axis: with the axis at 2, a coordinate of 1 becomes 3.
        coordinate = 2.0 * axis - coordinate;
      }
      return all;
    }
  }
  // Here and for edges the selection bit decides what moves, whatever processSelection says.
  if (kind == PRIMTYPE_VERTEX && IsOneOf(mode, {"Align", "Verticalize", "Horizontalize"})) {
    return StraightenVertices(mesh, mode);
  }
  if (kind == PRIMTYPE_EDGE &&
      IsOneOf(mode, {"Align", "Parallelize", "Verticalize", "Horizontalize"})) {
    return StraightenEdges(mesh, mode);
  }
  throw CEx(kNotImplemented);
}

}  // namespace NTZR
