/*
 * Moves UV vertices of islands and can run an optimiser over the islands it touched. Do takes one
 * of three routes: brush dabs, a named geometrical operation, or a transform applied to sets of
 * vertices. Each route works on CVertexIO records, and CVertexMoves::ApplyVertexIOs writes them to
 * the mesh. Update then carries on the gesture; for a transform it reads the sets and centres that
 * Do stored, so it has to come after Do. When optimising, the reference shapes and areas taken in
 * Do before the first move serve until EndDo drops them.
 */
#include "edit/ctaskdeform.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/cdatarepport.h"
#include "engine/ctessora.h"
#include "engine/unfoldparams.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "pack/cvertexmoves.h"
#include "unfold/ctaskoptimize.h"
#include "value/cbrush.h"
#include "value/cex.h"
#include "value/cmatrix3.h"
#include "value/cprogress.h"
#include "value/primtypes.h"

namespace NTZR {

namespace {

using CParams = CTaskDeform::CParams;

constexpr char kParams[] = "Params";
constexpr char kPinMapTmp[] = "PinMapTmp";
constexpr std::uint32_t kVisible = 0x1;
constexpr std::uint32_t kPinned = 0x40;
constexpr std::uint32_t kMirrored = 0x100;
// Largest absolute W at which a vertex still counts as lying in the UV plane;
// OptimizeDeformedIslands skips an island with even one vertex above it.
constexpr double kFlatW = 1e-7;

// Centring of the transform mode.
enum ECentre { CENTRE_NONE = 0, CENTRE_MULTI = 1, CENTRE_ONE = 2 };

// A mode other than the two names, like an absent one, leaves the transform as given. "COG" and
// "MultiCOG" both apply it about the set centres and differ in how BuildSets asks for the sets.
ECentre CentreModeOf(const CVal& params) {
  if (!params.Exists(CParams::kCenterMode)) return CENTRE_NONE;
  const std::string mode = params.GetStringByPath(CParams::kCenterMode);
  if (mode == "COG") return CENTRE_ONE;
  if (mode == "MultiCOG") return CENTRE_MULTI;
  return CENTRE_NONE;
}

bool IsFinite(const CVector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The 2D transform of a matrix3d; a non-finite entry would spread NaN over
// every moved vertex.
CTransform2 TransformOf(const CMatrix3& matrix, const std::string& what) {
  for (const double entry : matrix.m) {
    if (!std::isfinite(entry))
      throw CEx("The deform \"" + what + "\" holds a value that is not finite.");
  }
  return CTransform2(matrix);
}

bool IsIdentity(const CTransform2& transform) {
  const CMatrix2& m = transform.GetMatrix();
  const CVector2& t = transform.GetTranslation();
  return m.a == 1.0 && m.b == 0.0 && m.c == 0.0 && m.d == 1.0 && transform.GetScaleW() == 1.0 &&
         t.x == 0.0 && t.y == 0.0;
}

// T about centre: translation(centre) after T after translation(-centre).
CTransform2 About(const CTransform2& transform, const CVector3& centre) {
  // Scaling by 2 about (1, 1) takes the point (2, 1) to (1, 0), then (2, 0), then (3, 1), while
  // the centre stays put.
  const CTransform2 to(CVector2(centre.x, centre.y));
  const CTransform2 from(CVector2(-centre.x, -centre.y));
  return to.Compose(transform.Compose(from));
}

}  // namespace

CTaskDeform::CTaskDeform(CRef given) : CTask(UNDO_UVS, "Deform", true) {
  const CRef empty = NewValOfType(TYPE_TABLE);
  Add(kParams, CRef(new CParams(given ? *given : *empty)), true);
}

CTaskDeform::CTaskDeform(const CTaskDeform& other)
    : CTask(other),
      m_referenceShapes(other.m_referenceShapes),
      m_referenceAreas(other.m_referenceAreas),
      m_sets(other.m_sets),
      m_centres(other.m_centres),
      m_identity(other.m_identity) {}

CTaskDeform::~CTaskDeform() = default;

CVal* CTaskDeform::Clone() const { return new CTaskDeform(*this); }

const CTaskDeform::CParams& CTaskDeform::GetParams() const {
  return dynamic_cast<const CParams&>(*GetNode(kParams));
}

// Absent is off, a bool is its value, anything else present is on (so a
// fall-off distance of 0.0 switches the fall-off on).
bool CTaskDeform::IsOn(const char* key) const {
  const CParams& params = GetParams();
  if (!params.Exists(key)) return false;
  const CVal& value = *params.GetNode(key);
  return value.GetType() != TYPE_BOOL || params.GetBoolByPath(key);
}

std::string CTaskDeform::GetPinMapName() const {
  const CParams& params = GetParams();
  return params.Exists(CParams::kPinMapName) ? params.GetStringByPath(CParams::kPinMapName)
                                             : std::string();
}

namespace {

PRIMTYPES KindOf(const CVal& params) {
  return PrimTypeFromName(params.GetStringByPath(CTaskDeform::CParams::kPrimType));
}

bool ProcessSelectionOf(const CVal& params) {
  return params.Exists(CParams::kProcessSelection) &&
         params.GetBoolByPath(CParams::kProcessSelection);
}

std::vector<std::uint32_t> ListedIslands(const CMultiMeshUV& mesh, PRIMTYPES kind,
                                         bool processSelection) {
  std::vector<std::uint32_t> islands;
  mesh.GetIslandIDs(islands, kind == PRIMTYPE_ISLAND && processSelection, true, true);
  return islands;
}

}  // namespace

// Collects one record for each eligible vertex under the brush and reads the brush matrix into
// transform; nothing is moved here. The checks on the entry come before the loop, so a bad dab
// throws without having touched the mesh.
CVertexIOs CTaskDeform::BrushRecords(const CMultiMeshUV& mesh, const CVal& entry,
                                     const std::vector<std::uint32_t>& islands, bool withSelection,
                                     CTransform2& transform) const {
  const CBrush brush(entry);
  const double pressure = brush.GetPressure();
  const double radius = brush.GetRadius();
  if (!IsFinite(brush.GetCenter()) || !std::isfinite(pressure) || !std::isfinite(radius)) {
    throw CEx("The brush \"Center\", \"Radius\" and \"Pressure\" must be finite.");
  }
  // An unknown profile fails before anything moves, not at the first vertex.
  CBrush::GetProfileValue(0.0, 1.0, static_cast<unsigned>(brush.GetIntByPath("ProfileType")));
  transform = TransformOf(brush.GetMatrix3dByPath("Value"), "Value");

  const PRIMTYPES kind = KindOf(GetParams());
  CVertexIOs records;
  for (const std::uint32_t i : islands) {
    const CSubMesh& island = mesh.GetIsland(i);
    for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
      const CVertexUV& vertex = island.GetVert(v);
      const std::uint32_t flags = vertex.GetProperties();
      // Keeps vertices that are visible and neither pinned nor mirrored. Flags 0x3 leave 0x1 under
      // the mask and pass; 0x41 leaves 0x41 and fails, as does 0x2, which leaves 0.
      if ((flags & (kVisible | kPinned | kMirrored)) != kVisible) continue;
      if (withSelection && !vertex.IsSelectedAs(kind)) continue;
      double distance = 0.0;
      if (!brush.IsInside(vertex.GetUVW(), distance)) continue;
      // The ids are the island index and the vertex's index within that island, not a mesh-wide
      // id. A fall-off of 0.5 at pressure 0.4 gives a weight of 0.2.
      records.push_back({vertex.GetUVW(), static_cast<int>(i), static_cast<int>(v),
                         brush.GetFallOff(distance) * pressure});
    }
  }
  return records;
}

void CTaskDeform::ApplyBrush(CTessora& lib, const CVal& entry, bool optimize) {
  const CParams& params = GetParams();
  const PRIMTYPES kind = KindOf(params);
  const bool processSelection = ProcessSelectionOf(params);
  CMultiMeshUV& mesh = lib.GetMesh();
  CTransform2 transform;
  // The records hold the UVs as they are now, so each dab of a stroke works on the result of the
  // one before. The call must come before ApplyWeighted, which needs both the records and the
  // transform that it fills in.
  CVertexIOs records = BrushRecords(mesh, entry, ListedIslands(mesh, kind, processSelection),
                                    processSelection, transform);
  transform.ApplyWeighted(records, false);
  CVertexMoves::ApplyVertexIOs(lib, records, false, GetPinMapName(), kind);
  if (optimize) OptimizeDeformedIslands(lib, records);
}

void CTaskDeform::BuildSets(CTessora& lib) {
  const CParams& params = GetParams();
  const PRIMTYPES kind = KindOf(params);
  CMultiMeshUV& mesh = lib.GetMesh();
  const ECentre centre = CentreModeOf(params);
  std::vector<CVertexIOs> sets;
  if (params.Exists(CParams::kIDs) && kind == PRIMTYPE_ISLAND) {
    const std::vector<int> ids = params.GetIntsByPath(CParams::kIDs);
    const std::uint32_t count = mesh.GetIslandsNB();
    for (const int id : ids) {
      if (id < 0 || static_cast<std::uint32_t>(id) >= count) {
        throw CVal::CExBadArrayIndex(static_cast<std::uint64_t>(static_cast<std::int64_t>(id)),
                                     static_cast<std::uint64_t>(count) - 1);
      }
    }
    for (const int id : ids) {
      const CSubMesh& island = mesh.GetIsland(static_cast<std::uint32_t>(id));
      CVertexIOs& set = sets.emplace_back();
      for (std::uint32_t v = 0; v < island.GetVertsNB(); ++v) {
        // A listed island goes in whole: each vertex gets weight 1.0 whatever its flags or
        // selection. Each id forms its own set, so here even "COG" gives one centre per listed
        // island.
        set.push_back({island.GetVert(v).GetUVW(), id, static_cast<int>(v), 1.0});
      }
    }
  } else {
    CVertexMoves::ConstructSetsToTransform(mesh, ProcessSelectionOf(params), kind,
                                           centre == CENTRE_MULTI
                                               ? CVertexMoves::CONSTRUCTSET_CONNECTED
                                               : CVertexMoves::CONSTRUCTSET_ALL,
                                           sets);
  }

  // The centres are taken before the fall-off extends the sets, so the pivot stays that of the
  // chosen vertices: (0, 0) and (1, 0) give (0.5, 0) however many neighbours join. An empty set
  // gets a default centre instead of a division by zero. Entry i belongs to set i.
  std::vector<CVector3> centres;
  for (const CVertexIOs& set : sets) {
    CVector3 sum;
    for (const CVertexIO& record : set) sum += record.xyz;
    centres.push_back(set.empty() ? CVector3() : sum * (1.0 / static_cast<double>(set.size())));
  }
  if (IsOn(CParams::kProportionalFallOffDistance)) {
    const double distance = params.GetDoubleByPath(CParams::kProportionalFallOffDistance);
    const int profile = params.Exists(CParams::kProportionalFallOffProfileType)
                            ? params.GetIntByPath(CParams::kProportionalFallOffProfileType)
                            : 0;
    for (CVertexIOs& set : sets) {
      CVertexMoves::ExtendWithFallOff(mesh, set, false, distance, profile, kind);
    }
  }
  // Stored only at the end, so an exception above leaves the previous sets and centres in place as
  // a matching pair.
  m_sets = std::move(sets);
  m_centres = std::move(centres);
}

void CTaskDeform::ApplySets(CTessora& lib, const CTransform2& transform) {
  const CParams& params = GetParams();
  const PRIMTYPES kind = KindOf(params);
  const bool centred = CentreModeOf(params) != CENTRE_NONE;
  // ApplyWeighted changes records in place; working on copies keeps the start positions in m_sets,
  // from which each later Update computes afresh.
  std::vector<CVertexIOs> copies = m_sets;
  for (std::size_t i = 0; i < copies.size(); ++i) {
    const CTransform2 applied = centred ? About(transform, m_centres[i]) : transform;
    applied.ApplyWeighted(copies[i], true);
  }
  const std::string pinMap = GetPinMapName();
  for (const CVertexIOs& set : copies) CVertexMoves::ApplyVertexIOs(lib, set, true, pinMap, kind);
}

CVertexIOs CTaskDeform::AllSetRecords() const {
  CVertexIOs all;
  for (const CVertexIOs& set : m_sets) all.insert(all.end(), set.begin(), set.end());
  return all;
}

void CTaskDeform::Do(CTessora& lib) {
  const CParams& params = GetParams();
  const PRIMTYPES kind = KindOf(params);
  const bool processSelection = ProcessSelectionOf(params);
  CTask::Do(lib);
  CMultiMeshUV& mesh = lib.GetMesh();
  const std::vector<std::uint32_t> islands = ListedIslands(mesh, kind, processSelection);
  const bool optimize = IsOn(CParams::kOptimize);
  const bool onUpdateOnly = IsOn(CParams::kApplyOptimizeOnUpdate);

  if (optimize) {
    const bool elastic = IsOn(CParams::kElasticMode);
    for (const std::uint32_t i : islands) {
      const CSubMesh& island = mesh.GetIsland(i);
      // Taken before any vertex moves: these shapes and the UV area are the reference handed to
      // the optimiser after the deformation.
      std::vector<CIsomap::CGeoTri2>& shapes = m_referenceShapes[i];
      CIsomap::ComputeGeoTris(island, shapes, elastic, elastic);
      const double areaUV = island.GetDoubleByPath("AreaUV");
      m_referenceAreas[i] = areaUV;
      // The optimiser takes reference shapes at 3D size and scales them by
      // sqrt(wanted UV area / 3D area); shapes taken from the UVs are brought
      // to 3D size first, so that they come back at their own size.
      const double area3D = island.GetDoubleByPath("Area3D");
      if (!elastic && areaUV > 0.0 && area3D > 0.0) {
        // With an Area3D of 400 and an AreaUV of 1 the factor is 20; the optimiser's scale is then
        // sqrt(1 / 400) = 0.05, and 20 * 0.05 gives the original size. The test above keeps zero
        // areas out of the division.
        const double toThreeD = std::sqrt(area3D / areaUV);
        for (CIsomap::CGeoTri2& shape : shapes) {
          for (CVector2& corner : shape.p)
            corner = CVector2(corner.x * toThreeD, corner.y * toThreeD);
        }
      }
    }
  }

  if (IsOn(CParams::kBrushStroke)) {
    const CTable& stroke = params.GetTableByPath(CParams::kBrushStroke);
    // Dabs run in table order. Unless optimising waits for updates, each is followed by its own
    // optimisation, so the next dab starts from optimised UVs.
    for (std::size_t e = 0; e < stroke.Size(); ++e) {
      ApplyBrush(lib, *stroke.At(e), optimize && !onUpdateOnly);
    }
  } else if (params.Exists(CParams::kGeometrical)) {
    CVector2 grid(0.0, 0.0);
    if (params.Exists(CParams::kGridSize)) {
      const CVector3 size = params.GetVector3dByPath(CParams::kGridSize);
      grid = CVector2(size.x, size.y);
    }
    const double axis = params.Exists(CParams::kAxisPosition)
                            ? params.GetDoubleByPath(CParams::kAxisPosition)
                            : std::numeric_limits<double>::max();
    const CVertexIOs records = CVertexMoves::GeometricalMoves(
        kind, processSelection, params.GetStringByPath(CParams::kGeometrical), mesh, grid, axis);
    CVertexMoves::ApplyVertexIOs(lib, records, false, GetPinMapName(), kind);
    if (optimize) OptimizeDeformedIslands(lib, records);
  } else {
    // The transform is read before the sets are built, so a bad one moves
    // nothing.
    const bool transformed = IsOn(CParams::kTransform);
    const CTransform2 transform =
        transformed ? TransformOf(params.GetMatrix3dByPath(CParams::kTransform), "Transform")
                    : CTransform2();
    // The sets are built even when no transform is given, since Update may bring one later and
    // applies it to them.
    BuildSets(lib);
    if (transformed) ApplySets(lib, transform);
    if (optimize && !onUpdateOnly) OptimizeDeformedIslands(lib, AllSetRecords());
  }
  EndUndoCapture(lib);
}

void CTaskDeform::Update(CTessora& lib, CRef input) {
  // kApplyOptimizeOnUpdate is not consulted here: with kOptimize on, an update that has input
  // optimises either way. Without input the call only closes the undo capture.
  const bool optimize = IsOn(CParams::kOptimize);
  if (IsOn(CParams::kBrushStroke)) {
    if (input) ApplyBrush(lib, *input->Get("Brush"), optimize);
  } else if (input) {
    const CTransform2 transform = TransformOf(input->GetMatrix3d(), "Transform");
    const std::vector<SUVRecord>* records = GetUVRecords();
    if (records == nullptr) NTZR_THROW_CODE_EX("No coordinates available for undo");
    m_identity = IsIdentity(transform);
    CMultiMeshUV& mesh = lib.GetMesh();
    // Puts the recorded vertices back to their earlier UVs, because the transform is measured from
    // the start and not from the last update: shifts of 0.1 and then 0.3 end at 0.3, not 0.4.
    for (const SUVRecord& record : *records) {
      mesh.GetIsland(record.Island).GetVert(record.Vertex).SetUVW(record.Before);
    }
    ApplySets(lib, transform);
    if (optimize) OptimizeDeformedIslands(lib, AllSetRecords());
  }
  EndUndoCapture(lib);
}

void CTaskDeform::EndDo(CTessora& lib, CRef input) {
  // The reference data is dropped once the base class is done. The sets and centres stay, and
  // GetSizeInMem goes on counting them.
  CTask::EndDo(lib, std::move(input));
  m_referenceShapes.clear();
  m_referenceAreas.clear();
}

void CTaskDeform::FillRepport(CTessora& lib, CDataRepport& report, bool undo) {
  CTask::FillRepport(lib, report, undo);
  const std::vector<SUVRecord>* records = GetUVRecords();
  // m_identity tells whether the last transform given to Update was the identity. If so, each
  // island with a recorded vertex is marked as changed here, on top of what the base class
  // reported.
  if (!m_identity || records == nullptr) return;
  for (const SUVRecord& record : *records) report.GetIsland(record.Island).UVsChanged = true;
}

std::uint64_t CTaskDeform::GetSizeInMem() const {
  std::uint64_t bytes = CTask::GetSizeInMem();
  for (const CVertexIOs& set : m_sets) bytes += sizeof(CVertexIO) * set.size();
  bytes += sizeof(CVector3) * m_centres.size();
  for (const auto& [island, shapes] : m_referenceShapes) {
    bytes += 48 + sizeof(CIsomap::CGeoTri2) * shapes.size();
  }
  bytes += 48 * m_referenceAreas.size();
  return bytes;
}

void CTaskDeform::OptimizeDeformedIslands(CTessora& lib, const CVertexIOs& moved) {
  CMultiMeshUV& mesh = lib.GetMesh();
  // Islands in the reverse order of their first record, as the writer goes.
  std::vector<int> order;
  // Points into moved, which has to stay alive and unchanged for the whole call. The map serves
  // lookup by island; order keeps the sequence of first appearance, which the map loses by sorting
  // its keys.
  std::map<int, std::vector<const CVertexIO*>> byIsland;
  for (const CVertexIO& record : moved) {
    auto [it, added] = byIsland.try_emplace(record.SubMeshID);
    if (added) order.push_back(record.SubMeshID);
    it->second.push_back(&record);
  }
  std::reverse(order.begin(), order.end());

  const CParams& params = GetParams();
  const CRef optimizeTable = params.Get(CParams::kOptimize);
  CProgress& progress = lib.GetState().Progress;
  const double share = order.empty() ? 1.0 : 1.0 / static_cast<double>(order.size());
  for (const int id : order) {
    if (id < 0 || static_cast<std::uint32_t>(id) >= mesh.GetIslandsNB()) {
      throw CVal::CExBadArrayIndex(static_cast<std::uint64_t>(static_cast<std::int64_t>(id)),
                                   static_cast<std::uint64_t>(mesh.GetIslandsNB()) - 1);
    }
    const auto index = static_cast<std::uint32_t>(id);
    CSubMesh& island = mesh.GetIsland(index);
    bool flat = true;
    for (std::uint32_t v = 0; v < island.GetVertsNB() && flat; ++v) {
      flat = std::abs(island.GetVert(v).GetW()) <= kFlatW;
    }
    if (!flat) continue;

    const std::uint32_t count = island.GetVertsNB();
    std::vector<double> pins(count, 0.0);
    for (const CVertexIO* record : byIsland[id]) {
      if (record->SubVertID < 0 || static_cast<std::uint32_t>(record->SubVertID) >= count) continue;
      double& pin = pins[static_cast<std::uint32_t>(record->SubVertID)];
      // Repeated records for a vertex add up, capped at 1: 0.7 and 0.6 give 1.0. Vertices without
      // a record start at 0, so the more weight a vertex had in the deformation, the higher its
      // pin weight.
      pin = std::min(1.0, pin + record->weight);
    }
    // A fresh copy for each island, because the pin map name and the wanted area are overwritten
    // below. The caller's own pin map has to be read before that, while its name is still there.
    CTaskOptimizeParams optimizeParams(*optimizeTable);
    if (optimizeParams.Exists("PinMapName")) {
      const std::string name = optimizeParams.GetStringByPath("PinMapName");
      if (!name.empty() && island.Exists(name)) {
        const CVal& map = *island.GetNode(name);
        if (map.GetType() != TYPE_DOUBLES || map.GetDoubles().size() != count) {
          throw CEx("The pin-weight map " + name + " must hold one value per vertex of island " +
                    std::to_string(index));
        }
        const std::vector<double> values = map.GetDoubles();
        for (std::uint32_t v = 0; v < count; ++v) pins[v] = std::min(1.0, pins[v] + values[v]);
      }
    }
    optimizeParams.Add("PinMapName", NewVal(std::string(kPinMapTmp)));
    const auto area = m_referenceAreas.find(index);
    optimizeParams.Add("WantedUVSurface",
                       NewVal(area == m_referenceAreas.end() ? 0.0 : area->second));

    island.Add(kPinMapTmp, NewVal(std::move(pins)));
    std::vector<CIsomap::CGeoTri2> none;
    const auto shapes = m_referenceShapes.find(index);
    // The temporary map is in the island only for the length of this call; it is removed on the
    // error path too, so that it does not stay behind as island data.
    try {
      CTaskOptimize::OptimizeIsland(progress.SubProgress(share), lib, island, optimizeParams,
                                    shapes == m_referenceShapes.end() ? none : shapes->second);
    } catch (...) {
      island.Remove(kPinMapTmp);
      throw;
    }
    island.Remove(kPinMapTmp);
    // Tested after the temporary map is gone. On a cancel the islands done so far keep their
    // result and the rest are not optimised.
    if (lib.IsCancelled()) break;
  }
}

}  // namespace NTZR
