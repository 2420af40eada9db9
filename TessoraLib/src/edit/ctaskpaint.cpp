/*
 * Changes one named per-vertex or per-polygon map of the islands by brush strokes, inversion, an
 * occlusion fill or removal. Do copies the map of the islands, runs the chosen step and ends in
 * EndDo, which carries the result over to symmetric elements and takes a second copy. Undo and
 * Redo write those two copies back whole. The steps mark the islands they change in m_report, and
 * these marks decide which islands are mirrored and what FillRepport hands out.
 */
#include "edit/ctaskpaint.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/ctessora.h"
#include "engine/deformpaintparams.h"
#include "mesh/cdataraytrace.h"
#include "mesh/cdatasym.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cmvector.h"
#include "mesh/cpolyuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "mesh/elementid.h"
#include "mesh/ndatamap.h"
#include "value/cbrush.h"
#include "value/cex.h"

namespace NTZR {

namespace {

constexpr char kParams[] = "Params";
constexpr char kDensity[] = "Density";
constexpr char kPin[] = "Pin";
constexpr char kProtect[] = "Protect";
constexpr char kVertex[] = "Vertex";
constexpr char kPolygon[] = "Polygon";
constexpr char kScaleTypeDeclaration[] = "#ScaleType string \"Normalized\"";
// Ray starts lifted off the painted surface so that it does not hit itself.
constexpr double kRayStartOffset = 0.00001;
constexpr std::uint32_t kVertVisibleMirrored = 0x101;
constexpr std::uint32_t kTriVisible = 0x1;
constexpr std::uint32_t kTriSource = 0x20;
constexpr std::uint32_t kTriMirrored = 0x80;
constexpr std::uint32_t kVertSource = 0x80;

enum class EKind { Vertex, Polygon, Other };

// The map's declaration under the mesh's "Maps". Checked before anything is
// touched: a name that is no map (say "TopoStable") would otherwise remove or
// overwrite island settings of that name.
const CVal& DeclaredMap(const CMultiMeshUV& mesh, const std::string& name) {
  const std::string path = "Maps." + name;
  if (name.empty() || !mesh.Exists(path) || !mesh.GetNode(path)->IsTable()) {
    throw CVal::CExNotFound(path);
  }
  return *mesh.Get(path);
}

// A declaration without PrimType counts as a vertex map. Other is not refused here: the callers
// that cannot handle it throw by themselves.
EKind KindOf(const CVal& map) {
  const std::string kind = map.Exists("PrimType") ? map.GetStringByPath("PrimType") : kVertex;
  if (kind == kVertex) return EKind::Vertex;
  if (kind == kPolygon) return EKind::Polygon;
  return EKind::Other;
}

double DefaultValueOf(const CVal& map) {
  return map.Exists("DefaultValue") ? map.GetDoubleByPath("DefaultValue") : 0.0;
}

std::vector<std::uint32_t> ListedIslands(const CMultiMeshUV& mesh) {
  std::vector<std::uint32_t> islands;
  mesh.GetIslandIDs(islands, true, true, true);
  return islands;
}

std::uint32_t ElementsNB(const CSubMesh& island, EKind kind) {
  return kind == EKind::Polygon ? island.GetPolysNB() : island.GetVertsNB();
}

// The island's array of the map, or null when it has none. A value of
// another type is the value tree's bad-type error naming the map.
std::vector<double>* ArrayOf(CSubMesh& island, const std::string& name) {
  // The pointer reaches into the island's own value, so writing through it changes the map in
  // place. It must not be used after the map has been removed from the island or replaced.
  if (!island.Exists(name)) return nullptr;
  const CVal& value = *island.GetNode(name);
  if (value.GetType() != CVal::TYPE_DOUBLES) {
    throw CVal::CExBadType(name, CVal::TYPE_DOUBLES, value.GetType());
  }
  return &island.GetDoublesRefByPath(name);
}

// An array that does not hold one value per element would be read and
// written past its end.
void CheckLength(const std::vector<double>& values, const CSubMesh& island, std::uint32_t index,
                 EKind kind, const std::string& name) {
  const std::uint32_t expected = ElementsNB(island, kind);
  if (values.size() != expected) {
    throw CEx("The map \"" + name + "\" of island " + std::to_string(index) + " holds " +
              std::to_string(values.size()) + " values where " + std::to_string(expected) +
              " are expected.");
  }
}

// An island without the map gets no entry, and PutMaps relies on that gap to tell "had no map"
// from "had an empty one". The values are cloned, so later painting in place cannot alter the
// copy.
std::map<std::uint32_t, CRef> CopyMaps(const CMultiMeshUV& mesh, const std::string& name) {
  std::map<std::uint32_t, CRef> maps;
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    const CSubMesh& island = mesh.GetIsland(i);
    if (island.Exists(name)) maps[i] = CRef(island.Get(name)->Clone());
  }
  return maps;
}

void PutMaps(CMultiMeshUV& mesh, const std::string& name,
             const std::map<std::uint32_t, CRef>& maps) {
  // The map is removed from the islands first, so one that gained it after the copy was taken
  // loses it again. The values are then added as clones, which keeps the stored copy intact for
  // the next Undo or Redo.
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) mesh.GetIsland(i).Remove(name);
  for (const auto& [i, values] : maps) {
    if (i < mesh.GetIslandsNB()) mesh.GetIsland(i).Add(name, CRef(values->Clone()));
  }
}

// Runs step; when it throws, the map of every island is put back as it was,
// so that a failed step never leaves half its change.
template <class Step>
void KeepingMapsOnFailure(CMultiMeshUV& mesh, const std::string& name, Step step) {
  const std::map<std::uint32_t, CRef> before = CopyMaps(mesh, name);
  try {
    step();
  } catch (...) {
    PutMaps(mesh, name, before);
    throw;
  }
}

// A NaN or infinite number would be blended into the map and stay there, spoiling later strokes
// over the same elements as well.
void CheckFinite(double value, const char* what) {
  if (!std::isfinite(value))
    throw CEx(std::string("The brush value \"") + what + "\" is not finite.");
}

void CheckFinite(const CVector3& value, const char* what) {
  CheckFinite(value.x, what);
  CheckFinite(value.y, what);
  CheckFinite(value.z, what);
}

// The viewing cone of one brush sample: from apex through the centre c
// along d, widening so that radius R holds at the depth of c, cut depth
// units behind c.
struct SCone {
  CVector3 Center;
  CVector3 Apex;
  CVector3 Direction;
  double CenterDistance = 0.0;
  double Radius = 0.0;
  double Depth = 0.0;
  double Value = 0.0;
  double Pressure = 0.0;
  unsigned Profile = 0;
};

// Without an Apex the brush looks straight along z from height 1000. A centre at (0.5, 0.5, 0)
// gives the axis (0, 0, -1000), a CenterDistance of 1000 and the direction (0, 0, -1).
SCone ConeOf(const CVal& entry) {
  const CBrush brush(entry);
  SCone cone;
  cone.Center = brush.GetCenter();
  cone.Apex = brush.Exists("Apex") ? brush.GetVector3dByPath("Apex")
                                   : CVector3(cone.Center.x, cone.Center.y, 1000.0);
  cone.Radius = brush.GetRadius();
  cone.Pressure = brush.GetPressure();
  cone.Value = brush.GetDoubleByPath("Value");
  cone.Profile = static_cast<unsigned>(brush.GetIntByPath("ProfileType"));
  // Without a depth the cone reaches on behind the centre without end.
  cone.Depth = brush.Exists("Height") ? brush.GetDoubleByPath("Height")
                                      : std::numeric_limits<double>::infinity();
  CheckFinite(cone.Center, "Center");
  CheckFinite(cone.Apex, "Apex");
  CheckFinite(cone.Radius, "Radius");
  CheckFinite(cone.Pressure, "Pressure");
  CheckFinite(cone.Value, "Value");
  if (brush.Exists("Height")) CheckFinite(cone.Depth, "Height");
  // An unknown profile fails here, before the first element is painted.
  CBrush::GetProfileValue(0.0, 1.0, cone.Profile);
  const CVector3 axis = cone.Center - cone.Apex;
  cone.CenterDistance = axis.Length();
  // The direction is the axis divided by this length, so zero has to be refused. Written as a
  // negated comparison, the test refuses NaN too.
  if (!(cone.CenterDistance > 0.0)) throw CEx("The brush \"Apex\" coincides with its \"Center\".");
  cone.Direction = axis * (1.0 / cone.CenterDistance);
  return cone;
}

// The scaled distance of p from the cone's axis, brought back to the depth
// of the centre; false when p lies before the centre or past the depth.
bool ScaledDistance(const SCone& cone, const CVector3& p, double& scaled) {
  // Signed depth of p behind the centre, measured along the unit direction. With an infinite Depth
  // only the lower bound can reject p.
  const double along = (p - cone.Center).Dot(cone.Direction);
  if (along < 0.0 || along > cone.Depth) return false;
  const CVector3 foot = cone.Center + cone.Direction * along;
  const double fromAxis = p.Distance(foot);
  const double fromApex = foot.Distance(cone.Apex);
  // Shrinks the distance in proportion to depth, which is what makes the cone widen. With the
  // centre 10 from the apex and p 10 further on and 3 off the axis, the foot lies 20 from the apex
  // and scaled is 3 * 10 / 20 = 1.5, so a radius of 2 still reaches p. As along is not negative,
  // fromApex is at least CenterDistance and cannot be zero.
  scaled = fromAxis * cone.CenterDistance / fromApex;
  return true;
}

struct SPaintSettings {
  bool Use3D = false;
  bool UseNormal = false;
  bool UseRayCast = false;
  const CDataRayTrace* Scene = nullptr;
};

// True when p is in the cone (R >= s) and, with ray casts, the way from p
// to the centre is free.
bool Passes(const SCone& cone, const SPaintSettings& settings, const CVector3& p, double& scaled) {
  // The cheap cone test comes first, so rays are cast only for points within the radius. The
  // negated comparison also rejects a NaN distance.
  if (!ScaledDistance(cone, p, scaled) || !(cone.Radius >= scaled)) return false;
  return !settings.UseRayCast ||
         settings.Scene->GetFirstHitTriID(p, cone.Center, kRayStartOffset) == -1;
}

void Blend(const SCone& cone, const SPaintSettings& settings, double scaled, const CVector3& normal,
           double& value) {
  const double falloff = CBrush::GetProfileValue(scaled, cone.Radius, cone.Profile);
  // Surfaces turned towards the apex have a normal opposite to the direction and count fully,
  // those seen edge-on or from behind count as 0. This holds for normals of unit length.
  const double facing = settings.UseNormal ? std::max(0.0, -cone.Direction.Dot(normal)) : 1.0;
  const double amount = falloff * cone.Pressure * facing;
  // Moves the value part of the way to the brush value. With falloff 0.5, pressure 0.8 and facing
  // 1 the amount is 0.4, so a value of 1.0 painted with 0 becomes 0.6.
  value = (1.0 - amount) * value + amount * cone.Value;
}

const CDataRayTrace& SceneOf(CMultiMeshUV& mesh, bool use3D) {
  return dynamic_cast<const CDataRayTrace&>(*mesh.GetNode(use3D ? "RayTraceXYZ" : "RayTraceUVW"));
}

}  // namespace

CTaskPaint::CTaskPaint(CRef given) : CTask(UNDO_MAPS, "TaskPaint", true) {
  const CRef empty = NewValOfType(TYPE_TABLE);
  Add(kParams, CRef(new CTaskPaintParams(given ? *given : *empty)), true);
}

// Both sets of maps are cloned, so the copy can undo and redo without sharing arrays with the
// original. The report is rebuilt entry by entry, followed by its task flags.
CTaskPaint::CTaskPaint(const CTaskPaint& other) : CTask(other), m_captured(other.m_captured) {
  for (const auto& [island, map] : other.m_beforeMaps) m_beforeMaps[island] = CRef(map->Clone());
  for (const auto& [island, map] : other.m_afterMaps) m_afterMaps[island] = CRef(map->Clone());
  for (const auto& [island, change] : other.m_report.GetIslands())
    m_report.GetIsland(island) = change;
  m_report.AddTaskFlags(other.m_report.GetTaskFlags());
}

CTaskPaint::~CTaskPaint() = default;

CVal* CTaskPaint::Clone() const { return new CTaskPaint(*this); }

const CTaskPaintParams& CTaskPaint::GetParams() const {
  return dynamic_cast<const CTaskPaintParams&>(*GetNode(kParams));
}

std::string CTaskPaint::GetMapName() const {
  return GetParams().GetStringByPath(CTaskPaintParams::kMapName);
}

// Sets a flag only for Density, Pin and Protect. For other map names nothing is flagged, which
// IsMarked makes up for by answering true.
void CTaskPaint::Mark(std::uint32_t island) {
  const std::string name = GetMapName();
  CDataRepport::SIslandChange& change = m_report.GetIsland(island);
  if (name == kDensity) change.DensityChanged = true;
  if (name == kPin) change.PinChanged = true;
  if (name == kProtect) change.ProtectChanged = true;
}

bool CTaskPaint::IsMarked(std::uint32_t island) const {
  // Only the three maps the display colours have marks; any other map is
  // symmetrised on every island that holds it.
  const std::string name = GetMapName();
  if (name != kDensity && name != kPin && name != kProtect) return true;
  const CDataRepport::SIslandChange* change = m_report.FindIsland(island);
  if (change == nullptr) return false;
  if (name == kDensity) return change->DensityChanged;
  if (name == kPin) return change->PinChanged;
  return change->ProtectChanged;
}

void CTaskPaint::Do(CTessora& lib) {
  const CTaskPaintParams& params = GetParams();
  const std::string name = GetMapName();
  CMultiMeshUV& mesh = lib.GetMesh();
  // Looked up ahead of CTask::Do, so an undeclared map name throws before the task begins or the
  // mesh changes.
  const CRef map(DeclaredMap(mesh, name).Clone());
  const int mode = params.GetIntByPath(CTaskPaintParams::kPaintMode);

  CTask::Do(lib);
  // Has to precede CopyMaps below, so that the before copy holds the maps as the chosen step will
  // find them.
  NDataMap::MoveAllToIslands(mesh);
  const bool use3D =
      params.Exists(CTaskPaintParams::kUse3D) && params.GetBoolByPath(CTaskPaintParams::kUse3D);
  // The ray structure for the chosen space is refreshed here once, because FillOcclusion and the
  // ray casts of PaintStrokes query it without refreshing it themselves.
  dynamic_cast<CDataRayTrace&>(*mesh.GetNodeForWrite(use3D ? "RayTraceXYZ" : "RayTraceUVW"))
      .RefreshForQueries();
  m_beforeMaps = CopyMaps(mesh, name);
  // Set only once the copy exists. RestoreBeforeCapture would otherwise put back an empty set,
  // which removes the map from the islands.
  m_captured = true;

  switch (mode) {
    case 1:
      Update(lib, params.Get(CTaskPaintParams::kBrushStroke));
      break;
    case 2:
      Invert(mesh, *map);
      break;
    case 3:
      FillOcclusion(mesh, *map);
      break;
    // Modes other than 1, 2 and 3 end up here and remove the map.
    default:
      Clear(mesh);
      break;
  }
  EndDo(lib, CRef());
}

void CTaskPaint::Invert(CMultiMeshUV& mesh, const CVal& map) {
  m_report.AddTaskFlags(UNDO_MAPS);
  const std::string name = GetMapName();
  const std::string scale =
      map.Exists("ScaleType") ? map.GetStringByPath("ScaleType") : std::string("Normalized");
  const bool log = scale == "Log";
  // An unknown scale is refused before the first value changes.
  if (!log && scale != "Normalized") {
    throw CEx(std::string("Unknown ") + kScaleTypeDeclaration + ": " + scale);
  }
  for (const std::uint32_t i : ListedIslands(mesh)) {
    std::vector<double>* values = ArrayOf(mesh.GetIsland(i), name);
    if (values == nullptr) continue;
    for (double& value : *values) {
      if (log) {
        // On a log scale the inverse is the reciprocal, so 4 becomes 0.25. Zero and negative
        // values have no usable reciprocal and become 1, the value that is its own inverse. On the
        // normalized scale 0.25 becomes 0.75.
        value = value <= 0.0 ? 1.0 : 1.0 / value;
      } else {
        value = 1.0 - value;
      }
    }
    Mark(i);
  }
}

void CTaskPaint::FillOcclusion(CMultiMeshUV& mesh, const CVal& map) {
  m_report.AddTaskFlags(UNDO_MAPS);
  const CTaskPaintParams& params = GetParams();
  const std::string name = GetMapName();
  const std::string raysPath = std::string(CTaskPaintParams::kOcclusion) + ".RayNum";
  const int rays = params.Exists(raysPath) ? params.GetIntByPath(raysPath) : 1;
  // Occlusion is a share of the rays: none would divide by zero.
  if (rays < 1) throw CEx("\"RayNum\" must be at least 1, not " + std::to_string(rays) + ".");
  const bool use3D =
      params.Exists(CTaskPaintParams::kUse3D) && params.GetBoolByPath(CTaskPaintParams::kUse3D);
  const CDataRayTrace& scene = SceneOf(mesh, use3D);
  const EKind kind = KindOf(map);
  const auto count = static_cast<std::uint32_t>(rays);

  for (const std::uint32_t i : ListedIslands(mesh)) {
    CSubMesh& island = mesh.GetIsland(i);
    // Gives the island an empty array to fill, so that ArrayOf below cannot return null. An
    // existing value of another type still makes ArrayOf throw.
    if (!island.Exists(name)) island.Add(name, NewVal(std::vector<double>()));
    std::vector<double>& values = *ArrayOf(island, name);
    if (kind == EKind::Vertex) {
      scene.ComputeOcclusion(island, values, count);
    } else if (kind == EKind::Polygon) {
      // Occlusion is computed per vertex, so a polygon takes the mean of its corners. Corners of
      // 0.2, 0.4, 0.6 and 0.8 give (0.00001 + 2.0) / 4, just above 0.5.
      std::vector<double> perVertex;
      scene.ComputeOcclusion(island, perVertex, count);
      values.assign(island.GetPolysNB(), 0.0);
      for (std::uint32_t p = 0; p < island.GetPolysNB(); ++p) {
        const CPolyUV& poly = island.GetPoly(p);
        const std::uint32_t corners = poly.GetEdgesNB();
        // The small start keeps the result above zero when all corners are 0; a polygon with four
        // such corners gets 0.0000025.
        double sum = 0.00001;
        for (std::uint32_t c = 0; c < corners; ++c) {
          // GetVertID gives a mesh-wide id, while perVertex is indexed by the vertex's place in
          // the island, hence the conversion.
          sum += perVertex[island.GetVertSubID(poly.GetVertID(c))];
        }
        values[p] = corners > 0 ? sum / corners : sum;
      }
    }
    Mark(i);
  }
}

// Removes the array instead of filling it with the default. Symmetrize skips an island that has no
// array, so a cleared island is not copied to its mirror; the mirror loses its map only by being
// in the list itself.
void CTaskPaint::Clear(CMultiMeshUV& mesh) {
  m_report.AddTaskFlags(UNDO_MAPS);
  const std::string name = GetMapName();
  for (const std::uint32_t i : ListedIslands(mesh)) {
    CSubMesh& island = mesh.GetIsland(i);
    if (!island.Exists(name)) continue;
    island.Remove(name);
    Mark(i);
  }
}

void CTaskPaint::Update(CTessora& lib, CRef strokes) {
  m_report.AddTaskFlags(UNDO_MAPS);
  CMultiMeshUV& mesh = lib.GetMesh();
  const std::string name = GetMapName();
  const CRef map(DeclaredMap(mesh, name).Clone());
  // Without strokes nothing is painted, but an undeclared map name has already thrown above.
  if (!strokes) return;
  KeepingMapsOnFailure(mesh, name, [&] { PaintStrokes(mesh, *map, *strokes); });
}

void CTaskPaint::PaintStrokes(CMultiMeshUV& mesh, const CVal& map, const CVal& strokes) {
  const CTaskPaintParams& params = GetParams();
  const std::string name = GetMapName();
  const EKind kind = KindOf(map);
  const double defaultValue = DefaultValueOf(map);
  const auto isOn = [&](const char* key) {
    return params.Exists(key) && params.GetBoolByPath(key);
  };
  SPaintSettings settings;
  settings.Use3D = isOn(CTaskPaintParams::kUse3D);
  settings.UseNormal = isOn(CTaskPaintParams::kUseNormal);
  settings.UseRayCast = isOn(CTaskPaintParams::kUseRayCast);
  settings.Scene = &SceneOf(mesh, settings.Use3D);

  // Every brush and every array is checked before the first value changes.
  std::vector<SCone> cones;
  // Strokes that are not a table leave the list of cones empty, and the step then ends without a
  // change.
  if (strokes.IsTable()) {
    const CTable& entries = strokes.GetTable();
    for (std::size_t e = 0; e < entries.Size(); ++e) cones.push_back(ConeOf(*entries.At(e)));
  }
  const std::vector<std::uint32_t> islands = ListedIslands(mesh);
  // Comes before the check on the kind of map, so an unsupported kind is refused only when there
  // is something to paint.
  if (cones.empty()) return;
  if (kind == EKind::Other) {
    throw CEx("Paint on other map type than Vertex and Polygon is not implemented.");
  }
  for (const std::uint32_t i : islands) {
    const std::vector<double>* values = ArrayOf(mesh.GetIsland(i), name);
    if (values != nullptr) CheckLength(*values, mesh.GetIsland(i), i, kind, name);
  }

  for (const std::uint32_t i : islands) {
    CSubMesh& island = mesh.GetIsland(i);
    std::vector<double>* values = ArrayOf(island, name);
    std::vector<double> fresh;
    // Makes the array on the first hit, filled with the declared default, so an island the brush
    // misses does not gain a map. From then on values points at fresh, which is not resized again
    // while cones are applied.
    const auto valueAt = [&](std::uint32_t element) -> double& {
      if (values == nullptr) {
        fresh.assign(ElementsNB(island, kind), defaultValue);
        values = &fresh;
      }
      return (*values)[element];
    };
    bool marked = false;
    const auto paint = [&](const SCone& cone, std::uint32_t element, double scaled,
                           const CVector3& normal) {
      if (!marked) {
        Mark(i);
        marked = true;
      }
      Blend(cone, settings, scaled, normal, valueAt(element));
    };
    // Cones apply in stroke order, each to the result of the one before. Two samples with an
    // amount of 0.5 and a brush value of 1 take an element from 0 to 0.5 and then to 0.75.
    for (const SCone& cone : cones) {
      if (kind == EKind::Vertex) {
        for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
          CVertexUV& vertex = island.GetVert(v);
          // Needs bit 0x1 set and bit 0x100 clear; other bits do not matter. Properties of 0x081
          // pass, 0x101 and 0x100 do not.
          if ((vertex.GetProperties() & kVertVisibleMirrored) != 1) continue;
          const CVector3 p = settings.Use3D ? vertex.GetXYZ() : vertex.GetUVW();
          double scaled = 0.0;
          if (!Passes(cone, settings, p, scaled)) continue;
          paint(cone, v, scaled, vertex.GetNormal(settings.Use3D).Normalized());
        }
        continue;
      }
      for (std::uint32_t p = 0; p < island.GetPolysNB(); ++p) {
        const CPolyUV& poly = island.GetPoly(p);
        if (poly.GetEdgesNB() == 0) continue;
        const std::uint32_t first = poly.GetTriID(0);
        if (first == kNoID) continue;
        // The flags of the first triangle stand for the whole polygon.
        const std::uint32_t flags = mesh.GetTri(first).GetProperties();
        if ((flags & kTriVisible) == 0 || (flags & kTriMirrored) != 0) continue;
        const CMVector<4, std::uint32_t> tris = poly.GetTriIDs();
        // One triangle centre inside the cone is enough to paint the polygon, and its distance
        // sets the falloff. The break keeps a polygon with several triangles in reach from being
        // blended more than once by the same sample.
        for (std::uint32_t k = 0; k < tris.size(); ++k) {
          const std::uint32_t t = tris[k];
          if (t == kNoID) continue;
          double scaled = 0.0;
          if (!Passes(cone, settings, mesh.GetTri(t).GetCentroid(settings.Use3D), scaled)) continue;
          paint(cone, p, scaled, poly.ComputeNormal(settings.Use3D));
          break;
        }
      }
    }
    // The new array joins the island only after all cones have been applied. values may still
    // point at fresh here, so it must not be read after the move.
    if (!fresh.empty()) island.Add(name, NewVal(std::move(fresh)));
  }
}

void CTaskPaint::EndDo(CTessora& lib, CRef input) {
  CMultiMeshUV& mesh = lib.GetMesh();
  const std::string name = GetMapName();
  const CRef map(DeclaredMap(mesh, name).Clone());
  // Runs before the after copy is taken, so that Redo brings back the mirrored values as well.
  // When mirroring throws, the maps return to the state the paint step left, not to the one before
  // the task.
  KeepingMapsOnFailure(mesh, name, [&] { Symmetrize(mesh, *map); });
  m_afterMaps = CopyMaps(mesh, name);
  CTask::EndDo(lib, std::move(input));
}

void CTaskPaint::Symmetrize(CMultiMeshUV& mesh, const CVal& map) {
  const std::string name = GetMapName();
  const EKind kind = KindOf(map);
  const auto& dataSym = dynamic_cast<const CDataSym&>(*mesh.Get("DataSym"));
  const std::vector<int>& mirrors = dataSym.GetSymMap();
  for (std::uint32_t i = 0; i < mesh.GetIslandsNB(); ++i) {
    if (!IsMarked(i)) continue;
    CSubMesh& island = mesh.GetIsland(i);
    std::vector<double>* values = ArrayOf(island, name);
    if (values == nullptr) continue;
    const int type = dataSym.GetSymType(island);
    if (type != CDataSym::SYM_TYPE_SELF && type != CDataSym::SYM_TYPE_MIRRORED) continue;
    // Reached only for a marked island that has the map and a symmetry to apply, so painting other
    // kinds of map fails here only when mirroring is due.
    if (kind == EKind::Other) {
      throw CEx("Symmetrized Paint on other map type than Vertex and Polygon is not implemented.");
    }
    CheckLength(*values, island, i, kind, name);
    // The mirror of a source element, as a sub-id of target; kNoID when it
    // has none there.
    const auto mirrorIn = [&](const CSubMesh& target, std::uint32_t sub) {
      if (kind == EKind::Vertex) {
        const std::uint32_t glob = CDataSym::GetSymVertID(mirrors, island.GetVert(sub).GetID());
        return glob == kNoID ? kNoID : target.GetVertSubID(glob);
      }
      const std::uint32_t glob = dataSym.GetSymPolyID(mirrors, island.GetPoly(sub).GetID());
      return glob == kNoID ? kNoID : target.GetPolySubID(glob);
    };
    // Tells which half of the symmetry is copied from. A vertex carries its own source bit, while
    // a polygon takes the bit of its first triangle and is no source when it has none.
    const auto isSource = [&](std::uint32_t sub) {
      if (kind == EKind::Vertex) return (island.GetVert(sub).GetProperties() & kVertSource) != 0;
      const std::uint32_t first = island.GetPoly(sub).GetTriID(0);
      return first != kNoID && (mesh.GetTri(first).GetProperties() & kTriSource) != 0;
    };
    const std::uint32_t count = ElementsNB(island, kind);

    if (type == CDataSym::SYM_TYPE_SELF) {
      for (std::uint32_t e = 0; e < count; ++e) {
        if (!isSource(e)) continue;
        const std::uint32_t mirror = mirrorIn(island, e);
        // kNoID is not tested separately: the bound is what drops elements without a mirror,
        // besides keeping the write inside the array.
        if (mirror < count) (*values)[mirror] = (*values)[e];
      }
      continue;
    }
    // Of two mirrored islands only the one whose first triangle carries the source bit is copied
    // from. Mark below can bring the target into this same loop later, and this test is what then
    // keeps a non-source target from being copied back.
    if (island.GetTrisNB() == 0 || (island.GetTri(0).GetProperties() & kTriSource) == 0) continue;
    const std::int32_t target = dataSym.GetSymSubMeshID(mirrors, island);
    if (target < 0 || static_cast<std::uint32_t>(target) >= mesh.GetIslandsNB()) {
      NTZR_THROW_CODE_EX("Symmetry problem in Paint");
    }
    CSubMesh& mirrorIsland = mesh.GetIsland(static_cast<std::uint32_t>(target));
    // Built from the default instead of the target's old values, so elements that no source
    // element maps to do not keep earlier paint.
    std::vector<double> mirrored(count, DefaultValueOf(map));
    for (std::uint32_t e = 0; e < count; ++e) {
      const std::uint32_t mirror = mirrorIn(mirrorIsland, e);
      if (mirror < count) mirrored[mirror] = (*values)[e];
    }
    mirrorIsland.Remove(name);
    mirrorIsland.Add(name, NewVal(std::move(mirrored)));
    // The target changed although no brush need have touched it, so it has to be marked for the
    // report to name it.
    Mark(static_cast<std::uint32_t>(target));
  }
}

void CTaskPaint::Undo(CTessora& lib) {
  const std::string name = GetMapName();
  // Called only for its throw: when the map is no longer declared, the islands are left alone.
  DeclaredMap(lib.GetMesh(), name);
  PutMaps(lib.GetMesh(), name, m_beforeMaps);
}

void CTaskPaint::Redo(CTessora& lib) {
  const std::string name = GetMapName();
  DeclaredMap(lib.GetMesh(), name);
  PutMaps(lib.GetMesh(), name, m_afterMaps);
}

void CTaskPaint::RestoreBeforeCapture(CTessora& lib) {
  CTask::RestoreBeforeCapture(lib);
  // The base class restores first. The maps follow only if Do got as far as copying them; a task
  // that failed earlier has nothing of its own to put back.
  if (m_captured) PutMaps(lib.GetMesh(), GetMapName(), m_beforeMaps);
}

// Replaces what the report held with the islands and flags gathered during the run. It reads
// neither the mesh nor the last argument, so the answer is the same after Undo as after Redo.
void CTaskPaint::FillRepport(CTessora&, CDataRepport& report, bool) {
  report.Clear();
  for (const auto& [island, change] : m_report.GetIslands()) report.GetIsland(island) = change;
  report.AddTaskFlags(m_report.GetTaskFlags());
}

std::uint64_t CTaskPaint::GetSizeInMem() const {
  std::uint64_t bytes = CTask::GetSizeInMem();
  for (const CMaps* maps : {&m_beforeMaps, &m_afterMaps}) {
    for (const auto& [island, map] : *maps) {
      // Each stored map counts a flat 64 bytes plus 8 for each double, so one of 1000 values adds
      // 8064. Both the before and the after copies are counted.
      bytes += 64;
      if (map->GetType() == TYPE_DOUBLES) bytes += 8 * map->GetDoubles().size();
    }
  }
  return bytes;
}

}  // namespace NTZR
