/*
 * Turns one island of the document into arrays that can be drawn: a static rule table says which
 * elements each slot takes and which changed bits make it stale. Rebuild walks that table; for
 * each stale slot it collects the sub-ids of matching elements, then fills positions and colour
 * rows in the order of that id list. That shared order keeps entry i of each freshly written array
 * on the same element. Rows and arrays a change does not touch keep their content, which works
 * because their element list has not moved either. The colour helpers at the end are static and
 * depend only on the flags or id passed in.
 */
#include "viewport/CDisplaySubMesh.h"

#include <algorithm>
#include <cmath>

#include "mesh/cedgeuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/csubmesh.h"
#include "mesh/ctriuv.h"
#include "mesh/cvertexuv.h"
#include "value/primtypes.h"
#include "viewport/ColorMaps.h"

using SIslandChange = NTZR::CDataRepport::SIslandChange;

namespace {

// These kinds are also handed to SetPrimitives. They start at 1 because IsSlotFilled reads kind 0
// as a slot that was never filled.
constexpr int kTriangles = 1;
constexpr int kLines = 2;
constexpr int kPoints = 3;

constexpr std::uint32_t kVisible = 0x1;
// Island flags (NTZR::CSubMesh).
constexpr std::uint32_t kIslandVisible = 0x1;
constexpr std::uint32_t kIslandSelected = 0x2;
constexpr std::uint32_t kIslandHighlighted = 0x4;
constexpr std::uint32_t kIslandJustCut = 0x8;
// Edges inside a polygon and hole-filling triangles are not the user's.
constexpr std::uint32_t kEdgePolyInterior = 0x40;
constexpr std::uint32_t kTriangleFillIn = 0x8;

unsigned Pack(unsigned char r, unsigned char g, unsigned char b, unsigned char a = 255) {
  return PackColour(CColour(r, g, b, a));
}

// A highlighted colour: each channel pulled towards white.
unsigned char Lighten(unsigned char channel, double factor, double offset) {
  // The cast truncates and does not clamp, so factor and offset must keep the result within
  // 0..255. With 0.5 and 127.5, channel 0 gives 127 and 255 gives 255.
  return static_cast<unsigned char>(static_cast<int>(channel * factor + offset));
}

// Three floats of a double-precision point.
void WritePoint(float* out, const NTZR::CVector3& point) {
  out[0] = static_cast<float>(point.x);
  out[1] = static_cast<float>(point.y);
  out[2] = static_cast<float>(point.z);
}

// The row vector long enough for every requested row, and row r sized to
// count entries (growing by the arrays' own rule when short).
CVBO<unsigned>& SizedRow(CDispPrimSet& set, unsigned row, std::uint32_t count) {
  std::vector<CVBO<unsigned>>& rows = set.GetColourRows();
  // Rows are only ever added: asking for row 2 of an empty set also creates rows 0 and 1 with no
  // entries. Growing the vector can move its elements, so a row reference obtained earlier must
  // not be used after this call.
  if (rows.size() <= row) rows.resize(row + 1);
  rows[row].Resize(count);
  return rows[row];
}

bool Wants(const std::vector<unsigned>& rows, unsigned row) {
  return std::find(rows.begin(), rows.end(), row) != rows.end();
}

// The pin weight of a vertex as an alpha byte; 0 without a value.
unsigned char PinAlpha(const std::vector<double>* pins, std::uint32_t vertexSub) {
  // A map shorter than the vertex list is accepted; the vertices past its end count as unpinned.
  if (pins == nullptr || vertexSub >= pins->size()) return 0;
  const double alpha = (*pins)[vertexSub] * 255.0;
  // Painted weights stay in 0..1; anything else (NaN included) is held to
  // the byte's range rather than wrapped.
  if (!(alpha > 0.0)) return 0;
  // Truncation means a weight below 1/255 becomes 0 and counts as no weight: 0.003 gives 0.765,
  // stored as 0, while 0.5 gives 127.
  return static_cast<unsigned char>(std::min(alpha, 255.0));
}

const std::vector<double>* FindPinValues(const NTZR::CSubMesh& island) {
  // An island whose children were never made holds no map: asking by name
  // would make them, for every island of a soup.
  if (island.HasDeferredChildren() || !island.Exists("Pin")) return nullptr;
  const NTZR::CVal* pins = island.GetNode("Pin");
  // The type is checked before the values are read as doubles, so a "Pin" node of another type is
  // treated like an island without pins.
  if (pins == nullptr || pins->GetType() != NTZR::CVal::TYPE_DOUBLES) return nullptr;
  return &pins->GetDoublesConstRef();
}

}  // namespace

// One slot: its kind, which elements it takes, and which changes refill it
// (UVs always do).
struct CDisplaySubMesh::SSlotRule {
  int slot;
  int kind;
  // An element needs at least one include bit, not all of them. The point and line slots also use
  // this mask to choose the state colour.
  std::uint32_t include;
  std::uint32_t exclude;
  std::uint32_t vertexBits;
  // For the line slots this is the union of the include bits, the exclude bits and the visible
  // bit, since each of them can move an edge in or out. Slot 5: 0x1886 | 0x40 | 0x1 = 0x18C7. Slot
  // 2 adds 0x28 because the border bits decide its order.
  std::uint32_t edgeBits;
  std::uint32_t triangleBits;
  // Set for the slot whose map row can show density, pin or protect values; a change in one of the
  // three refills it even when no flag changed.
  bool anyMap;
  bool pinMap;
};

namespace {

// In refill order: the rows of a later slot never depend on an earlier one,
// the order only keeps each rebuild the same.
constexpr CDisplaySubMesh::SSlotRule kSlotRules[] = {
    {3, kPoints, 0x1, 0x10, 0x1, 0, 0, false, true},
    {11, kPoints, 0x1, 0x400, 0x401, 0, 0, false, false},
    {6, kPoints, 0x26, 0x10, 0x26, 0, 0, false, false},
    {9, kPoints, 0x1840, 0x10, 0x1840, 0, 0, false, false},
    // The wireframe lists an island's borders first (slot 7 is drawn from
    // them), so a border change reorders it.
    {2, kLines, 0x1, 0x40, 0, 0x69, 0, false, false},
    {5, kLines, 0x1886, 0x40, 0, 0x18C7, 0, false, false},
    {7, kLines, 0x28, 0x40, 0, 0x69, 0, false, false},
    {8, kLines, 0x300, 0x40, 0, 0x341, 0, false, false},
    {1, kTriangles, 0x1, 0x8, 0, 0, 0x9, true, false},
    {4, kTriangles, 0x206, 0x8, 0, 0, 0x20E, false, false},
};

// The slot must have a row in the table, because the search result is dereferenced directly. Slots
// 0 and 10 have none.
const CDisplaySubMesh::SSlotRule& RuleOfSlot(int slot) {
  return *std::find_if(
      std::begin(kSlotRules), std::end(kSlotRules),
      [slot](const CDisplaySubMesh::SSlotRule& rule) { return rule.slot == slot; });
}

}  // namespace

// The vector gets its full size here and is indexed directly by slot number afterwards, so the
// unused slots exist too, as empty sets.
CDisplaySubMesh::CDisplaySubMesh() : m_primSets(kSlotCount) {}

SIslandChange CDisplaySubMesh::AllChanged() {
  SIslandChange change;
  change.SetAll();
  return change;
}

void CDisplaySubMesh::Rebuild(const NTZR::CSubMesh& island, const SIslandChange& change,
                              const SColorMapContext& context) {
  // A UV change matters here because flatness is read from the W coordinates. This runs before the
  // slots are filled, so that a refill of slot 3 can still update the pin weight bit afterwards.
  if (change.IslandChanges != 0 || change.UVsChanged) UpdateProperties(island);
  m_vertexCount = island.GetVertsNB();
  // The edge and triangle counts keep their last value unless the bit that decides them changed.
  // They start at 0, so the first rebuild of an object needs a record with these bits set, such as
  // the one from AllChanged.
  if ((change.EdgeChanges & kEdgePolyInterior) != 0) {
    m_edgeCount = island.CountWithPropertyExcluding(NTZR::PRIMTYPE_EDGE, 0, kEdgePolyInterior);
  }
  if ((change.TriChanges & kTriangleFillIn) != 0) {
    m_triangleCount =
        island.CountWithPropertyExcluding(NTZR::PRIMTYPE_TRIANGLE, 0, kTriangleFillIn);
  }
  // One buffer serves all slots; each collector clears it first, so no ids leak from one slot into
  // the next.
  std::vector<std::uint32_t> ids;
  for (const SSlotRule& rule : kSlotRules) {
    if (!NeedsRefill(rule, change)) continue;
    const std::vector<unsigned> rows = RowsToFill(rule.slot, change);
    switch (rule.kind) {
      case kPoints:
        if (rule.slot == kSymmetrySlot && !m_symmetryPoints) {
          // The empty list still goes through FillPoints, which sets the count to 0 and drops
          // points left from a time when symmetry was on.
          ids.clear();
        } else {
          CollectVertices(island, ids, rule.include, rule.exclude);
        }
        FillPoints(island, rule.slot, rule.include, ids, rows);
        break;
      case kLines:
        CollectEdges(island, ids, rule.include, rule.exclude);
        // Has to come between collecting and filling: positions and pick colours are both written
        // in the order of ids, so moving edges later would separate them.
        if (rule.slot == kWireframeSlot) PutBordersFirst(island, ids);
        FillEdges(island, rule.slot, rule.include, ids, rows);
        break;
      default:
        CollectTriangles(island, ids, rule.include, rule.exclude);
        FillPolygons(island, rule.slot, ids, rows, change, context);
        break;
    }
  }
}

void CDisplaySubMesh::PrepareColourValues(const NTZR::CSubMesh& island, const SIslandChange& change,
                                          const SColorMapContext& context) const {
  for (const SSlotRule& rule : kSlotRules) {
    // Applies the same tests as Rebuild, so it must be given the same change record. With a
    // narrower one, Rebuild could reach the colour map for values that were not prepared.
    if (rule.kind != kTriangles || !NeedsRefill(rule, change)) continue;
    if (Wants(RowsToFill(rule.slot, change), kMapRow)) PrepareCornerColors(context, island);
  }
}

void CDisplaySubMesh::UpdateProperties(const NTZR::CSubMesh& island) {
  // Exactly one of the two flatness bits is set, so a caller can test for either state directly.
  std::uint32_t properties = island.IsFlatW() ? PROPERTY_FLAT : PROPERTY_NOT_FLAT;
  if (island.HasOpening()) properties |= PROPERTY_OPENING;
  if (island.HasProperty(kIslandJustCut)) properties |= PROPERTY_JUST_CUT;
  if (island.HasProperty(kIslandHighlighted)) properties |= PROPERTY_HIGHLIGHTED;
  if (island.HasProperty(kIslandSelected)) properties |= PROPERTY_SELECTED;
  if (island.HasProperty(kIslandVisible)) properties |= PROPERTY_VISIBLE;
  // The bits are rebuilt from nothing, which clears states the island has lost. The pin weight bit
  // is carried over because only the map row of slot 3 decides it.
  m_properties = properties | (m_properties & PROPERTY_PIN_WEIGHTS);
}

// An edge change of 0x8 alone refills slots 2 and 7, whose bits are 0x69, and leaves 5 (0x18C7)
// and 8 (0x341) untouched.
bool CDisplaySubMesh::NeedsRefill(const SSlotRule& rule, const SIslandChange& change) const {
  if (change.UVsChanged) return true;
  if ((change.VertChanges & rule.vertexBits) != 0) return true;
  if ((change.EdgeChanges & rule.edgeBits) != 0) return true;
  if ((change.TriChanges & rule.triangleBits) != 0) return true;
  if (rule.pinMap && change.PinChanged) return true;
  return rule.anyMap && (change.DensityChanged || change.PinChanged || change.ProtectChanged);
}

// Colour rows follow the element list and the flags, so a pure UV change asks for none of them
// except the colour map of slot 1. The tests look at whether the kind changed at all, not at the
// slot's own bits, so a row may be rewritten with the same content. Slot 11 falls to the default
// and carries positions only.
std::vector<unsigned> CDisplaySubMesh::RowsToFill(int slot, const SIslandChange& change) const {
  const bool vertices = change.VertChanges != 0;
  const bool edges = change.EdgeChanges != 0;
  const bool triangles = change.TriChanges != 0;
  std::vector<unsigned> rows;
  switch (slot) {
    case 1:
      if (triangles) rows.push_back(kPickRow);
      rows.push_back(kMapRow);
      break;
    case 2:
      if (edges) rows.push_back(kPickRow);
      break;
    case 3:
      if (vertices) rows.push_back(kPickRow);
      // A vertex change can alter which points are listed, so the pin row has to be written again
      // to stay aligned with them even if no weight changed.
      if (vertices || change.PinChanged) rows.push_back(kMapRow);
      break;
    case 4:
      if (triangles) rows.push_back(kStateRow);
      break;
    case 5:
    case 7:
    case 8:
      if (edges) rows.push_back(kStateRow);
      break;
    case 6:
    case 9:
      if (vertices) rows.push_back(kStateRow);
      break;
    default:
      break;
  }
  return rows;
}

// ---- Collectors -------------------------------------------------------------------------------

namespace {

// For slot 9 (include 0x1840, exclude 0x10), flags 0x41 are taken, 0x40 fails because the element
// is hidden, and 0x51 fails on the excluded bit.
bool IsTaken(std::uint32_t flags, std::uint32_t include, std::uint32_t exclude) {
  return (flags & kVisible) != 0 && (flags & include) != 0 && (flags & exclude) == 0;
}

// Calls take(sub) for each element of the kind that the slot takes, in
// sub-id order.
template <typename Take>
void ForEachTaken(const NTZR::CSubMesh& island, int kind, std::uint32_t include,
                  std::uint32_t exclude, Take take) {
  // Ascending sub-ids make the lists repeatable. The match between the head of the wireframe and
  // slot 7 rests on this order.
  const auto scan = [&](std::uint32_t count, auto flagsOf) {
    for (std::uint32_t sub = 0; sub < count; ++sub) {
      if (IsTaken(flagsOf(sub), include, exclude)) take(sub);
    }
  };
  switch (kind) {
    case kPoints:
      scan(island.GetVertsNB(),
           [&](std::uint32_t sub) { return island.GetVert(sub).GetProperties(); });
      break;
    case kLines:
      scan(island.GetEdgesNB(),
           [&](std::uint32_t sub) { return island.GetEdge(sub).GetProperties(); });
      break;
    default:
      scan(island.GetTrisNB(),
           [&](std::uint32_t sub) { return island.GetTri(sub).GetProperties(); });
      break;
  }
}

}  // namespace

std::array<std::uint32_t, CDisplaySubMesh::kSlotCount> CDisplaySubMesh::CountSlotPrimitives(
    const NTZR::CSubMesh& island, bool symmetryPoints) {
  // Value initialisation zeroes the array, so slots without a rule, and slot 11 when it is
  // skipped, report 0.
  std::array<std::uint32_t, kSlotCount> counts{};
  for (const SSlotRule& rule : kSlotRules) {
    // Mirrors the empty list Rebuild uses for this slot, so the counts agree with what a whole
    // rebuild produces.
    if (rule.slot == kSymmetrySlot && !symmetryPoints) continue;
    ForEachTaken(island, rule.kind, rule.include, rule.exclude,
                 [&](std::uint32_t) { ++counts[rule.slot]; });
  }
  return counts;
}

void CDisplaySubMesh::CollectVertices(const NTZR::CSubMesh& island, std::vector<std::uint32_t>& out,
                                      std::uint32_t include, std::uint32_t exclude) const {
  out.clear();
  ForEachTaken(island, kPoints, include, exclude, [&](std::uint32_t sub) { out.push_back(sub); });
}

void CDisplaySubMesh::CollectEdges(const NTZR::CSubMesh& island, std::vector<std::uint32_t>& out,
                                   std::uint32_t include, std::uint32_t exclude) const {
  out.clear();
  ForEachTaken(island, kLines, include, exclude, [&](std::uint32_t sub) { out.push_back(sub); });
}

void CDisplaySubMesh::PutBordersFirst(const NTZR::CSubMesh& island,
                                      std::vector<std::uint32_t>& ids) {
  const SSlotRule& borders = RuleOfSlot(kBorderSlot);
  // A plain partition could shuffle the borders and break the match with slot 7. With edges 0 to 4
  // and borders 1 and 4, the result is 1, 4, 0, 2, 3. Each edge slot 7 takes is visible and lacks
  // 0x40, so it is in the wireframe list as well.
  std::stable_partition(ids.begin(), ids.end(), [&](std::uint32_t sub) {
    return IsTaken(island.GetEdge(sub).GetProperties(), borders.include, borders.exclude);
  });
}

void CDisplaySubMesh::CollectTriangles(const NTZR::CSubMesh& island,
                                       std::vector<std::uint32_t>& out, std::uint32_t include,
                                       std::uint32_t exclude) const {
  out.clear();
  ForEachTaken(island, kTriangles, include, exclude,
               [&](std::uint32_t sub) { out.push_back(sub); });
}

// ---- Fill operations --------------------------------------------------------------------------

namespace {

// Writes the XYZ and / or UVW positions of every corner of every element:
// cornerOf(i, k) is corner k of element i.
template <typename CornerOf>
void FillPositions(CDispPrimSet& set, std::uint32_t count, std::uint32_t valence, bool writeXYZ,
                   bool writeUVW, CornerOf cornerOf) {
  // Vertices are not shared between elements: 10 edges need 10 * 2 * 3 = 60 floats in each array.
  const std::uint32_t floats = count * valence * 3;
  float* xyz = nullptr;
  float* uvw = nullptr;
  // An array that is not requested is neither resized nor written. Its old content stays valid
  // only while the element list is unchanged, which the caller must ensure.
  if (writeXYZ) {
    set.GetPositions3D().Resize(floats);
    xyz = set.GetPositions3D().Data();
  }
  if (writeUVW) {
    set.GetPositionsUV().Resize(floats);
    uvw = set.GetPositionsUV().Data();
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    for (std::uint32_t k = 0; k < valence; ++k) {
      const NTZR::CVertexUV& vertex = cornerOf(i, k);
      // Corner 1 of edge 4 is vertex 4 * 2 + 1 = 9 and starts at float 27.
      const std::uint32_t at = (i * valence + k) * 3;
      if (xyz != nullptr) WritePoint(xyz + at, vertex.GetXYZ());
      if (uvw != nullptr) WritePoint(uvw + at, vertex.GetUVW());
    }
  }
}

// Writes one colour per element into the row, repeated for each of the
// element's valence vertices: colourOf(i) is the colour of element i.
template <typename ColourOf>
void FillRow(CDispPrimSet& set, unsigned row, std::uint32_t count, std::uint32_t valence,
             ColourOf colourOf) {
  unsigned* out = SizedRow(set, row, count * valence).Data();
  // The colour function runs once per element, whatever the valence. Triangle 4 fills entries 12
  // to 14.
  for (std::uint32_t i = 0; i < count; ++i) std::fill_n(out + i * valence, valence, colourOf(i));
}

}  // namespace

void CDisplaySubMesh::FillPoints(const NTZR::CSubMesh& island, int slot, std::uint32_t stateMask,
                                 const std::vector<std::uint32_t>& ids,
                                 const std::vector<unsigned>& rows) {
  CDispPrimSet& set = m_primSets[slot];
  const auto count = static_cast<std::uint32_t>(ids.size());
  const auto vertexOf = [&](std::uint32_t i) -> const NTZR::CVertexUV& {
    return island.GetVert(ids[i]);
  };
  set.SetPrimitives(kPoints, slot, static_cast<int>(count));
  FillPositions(
      set, count, 1, true, true,
      [&](std::uint32_t i, std::uint32_t) -> const NTZR::CVertexUV& { return vertexOf(i); });
  if (Wants(rows, kPickRow)) {
    // Picking uses the element's own id, while ids holds sub-ids, which are only indices within
    // this island.
    FillRow(set, kPickRow, count, 1,
            [&](std::uint32_t i) { return GetPickColour(vertexOf(i).GetID()); });
  }
  if (Wants(rows, kStateRow)) {
    FillRow(set, kStateRow, count, 1, [&](std::uint32_t i) {
      // The mask hides states that belong to other slots. In slot 9, a vertex with 0x2 and 0x800
      // is reduced to 0x800 and drawn orange; unmasked, the 0x2 entry would win.
      return GetVertexStateColour(vertexOf(i).GetProperties() & stateMask);
    });
  }
  if (Wants(rows, kMapRow)) {
    const std::vector<double>* pins = FindPinValues(island);
    bool anyWeight = false;
    FillRow(set, kMapRow, count, 1, [&](std::uint32_t i) {
      // The map is indexed by sub-id, not by position in the list: hidden vertices are missing
      // from ids, so i would drift away from the right weight.
      const unsigned char alpha = PinAlpha(pins, ids[i]);
      anyWeight = anyWeight || alpha != 0;
      return Pack(0, 0, 0, alpha);
    });
    // The bit is judged from the alpha bytes actually written, so weights that round down to 0,
    // and weights on vertices the slot leaves out, do not set it.
    if (anyWeight) {
      m_properties |= PROPERTY_PIN_WEIGHTS;
    } else {
      m_properties &= ~PROPERTY_PIN_WEIGHTS;
      // Points of an island without a weight are never drawn with this row:
      // left empty, the shared row stays empty as long as no island has one
      // (and is padded with transparent black once one does).
      set.GetColourRows()[kMapRow].Resize(0);
    }
  }
}

void CDisplaySubMesh::FillEdges(const NTZR::CSubMesh& island, int slot, std::uint32_t stateMask,
                                const std::vector<std::uint32_t>& ids,
                                const std::vector<unsigned>& rows) {
  CDispPrimSet& set = m_primSets[slot];
  const auto count = static_cast<std::uint32_t>(ids.size());
  const auto edgeOf = [&](std::uint32_t i) -> const NTZR::CEdgeUV& {
    return island.GetEdge(ids[i]);
  };
  set.SetPrimitives(kLines, slot, static_cast<int>(count));
  // Both ends are written for each edge, so an edge takes two consecutive vertices and its colour
  // rows two equal entries.
  FillPositions(set, count, 2, true, true,
                [&](std::uint32_t i, std::uint32_t end) -> const NTZR::CVertexUV& {
                  return edgeOf(i).GetVert(end);
                });
  if (Wants(rows, kPickRow)) {
    FillRow(set, kPickRow, count, 2,
            [&](std::uint32_t i) { return GetPickColour(edgeOf(i).GetID()); });
  }
  if (Wants(rows, kStateRow)) {
    FillRow(set, kStateRow, count, 2, [&](std::uint32_t i) {
      return GetEdgeStateColour(edgeOf(i).GetProperties() & stateMask);
    });
  }
}

void CDisplaySubMesh::FillPolygons(const NTZR::CSubMesh& island, int slot,
                                   const std::vector<std::uint32_t>& ids,
                                   const std::vector<unsigned>& rows, const SIslandChange& change,
                                   const SColorMapContext& context) {
  CDispPrimSet& set = m_primSets[slot];
  const auto count = static_cast<std::uint32_t>(ids.size());
  set.SetPrimitives(kTriangles, slot, static_cast<int>(count));
  // Positions follow the triangle list, which only triangle flags change;
  // UVWs also follow the UVs.
  const bool writeXYZ = change.TriChanges != 0;
  // With only a map change both flags are false: positions and normals stay as they are and just
  // the map row is recomputed.
  const bool writeUVW = writeXYZ || change.UVsChanged;
  FillPositions(set, count, 3, writeXYZ, writeUVW,
                [&](std::uint32_t i, std::uint32_t corner) -> const NTZR::CVertexUV& {
                  return island.GetTri(ids[i]).GetVert(corner);
                });
  if (writeXYZ) {
    // Nine floats per triangle: three corners of three components. The normal is that of the
    // polygon the triangle belongs to, so all triangles of one polygon are shaded alike, with no
    // smoothing across corners.
    set.GetNormals().Resize(count * 9);
    float* normals = set.GetNormals().Data();
    for (std::uint32_t i = 0; i < count; ++i) {
      const NTZR::CVector3 normal = island.GetTri(ids[i]).GetPoly().GetNormal(true);
      for (std::uint32_t corner = 0; corner < 3; ++corner) {
        WritePoint(normals + 9 * i + 3 * corner, normal);
      }
    }
  }
  if (Wants(rows, kMapRow)) {
    std::vector<CVBO<unsigned>>& colourRows = set.GetColourRows();
    if (colourRows.size() <= kMapRow) colourRows.resize(kMapRow + 1);
    // An error thrown here ends the rebuild with this slot's count and positions already updated
    // but its colour rows not, and slot 4, which comes later in the table, not refilled.
    ComputeCornerColors(context, island, ids, colourRows[kMapRow]);
  }
  FillTriangleRows(island, set, ids, rows);
}

void CDisplaySubMesh::FillTriangleRows(const NTZR::CSubMesh& island, CDispPrimSet& set,
                                       const std::vector<std::uint32_t>& ids,
                                       const std::vector<unsigned>& rows) {
  const auto count = static_cast<std::uint32_t>(ids.size());
  const auto triangleOf = [&](std::uint32_t i) -> const NTZR::CTriUV& {
    return island.GetTri(ids[i]);
  };
  if (Wants(rows, kPickRow)) {
    FillRow(set, kPickRow, count, 3,
            [&](std::uint32_t i) { return GetPickColour(triangleOf(i).GetID()); });
  }
  if (Wants(rows, kStateRow)) {
    // All flags are passed, unlike for points and edges, because the triangle colour picks out its
    // own bits.
    FillRow(set, kStateRow, count, 3,
            [&](std::uint32_t i) { return GetTriangleStateColour(triangleOf(i).GetProperties()); });
  }
}

// ---- Colours ----------------------------------------------------------------------------------

namespace {

// A state colour table: the first entry with a bit in the flags wins, white
// when none has.
struct SFlagColour {
  std::uint32_t bits;
  CColour colour;
};

// The order is the priority. A vertex with both 0x1000 and 0x800 is red, and 0x2 beats every other
// entry.
constexpr SFlagColour kVertexColours[] = {
    {0x2, {0, 255, 225}},  {0x20, {0, 128, 128}},  {0x40, {0, 0, 0}},
    {0x1000, {255, 0, 0}}, {0x800, {255, 165, 0}},
};

// The border entry comes last, so an edge shows the border colour only when no other listed bit
// survives the mask.
constexpr SFlagColour kEdgeColours[] = {
    {0x2, {0, 255, 225}},         {0x1000, {0, 150, 150}}, {0x100, {128, 128, 255}},
    {0x200, {128, 255, 128}},     {0x800, {0, 128, 128}},  {0x80, {200, 200, 200}},
    {0x8 | 0x20, {255, 100, 30}},
};

template <std::size_t N>
CColour FirstMatchingColour(std::uint32_t flags, const SFlagColour (&table)[N]) {
  for (const SFlagColour& entry : table) {
    // One shared bit is enough, so the border entry matches 0x8, 0x20 or both.
    if ((flags & entry.bits) != 0) return entry.colour;
  }
  return CColour(255, 255, 255);
}

constexpr std::uint32_t kHighlightedBit = 0x4;

}  // namespace

unsigned CDisplaySubMesh::GetVertexStateColour(std::uint32_t flags) {
  CColour colour = FirstMatchingColour(flags, kVertexColours);
  if (flags & kHighlightedBit) {
    // Flag 0x2 with the highlight turns (0, 255, 225) into (127, 255, 240). A highlight on its own
    // leaves white as white.
    colour = CColour(Lighten(colour.r, 0.5, 127.5), Lighten(colour.g, 0.5, 127.5),
                     Lighten(colour.b, 0.5, 127.5));
  }
  return PackColour(colour);
}

unsigned CDisplaySubMesh::GetEdgeStateColour(std::uint32_t flags) {
  CColour colour = FirstMatchingColour(flags, kEdgeColours);
  if (flags & kHighlightedBit) {
    // The single-precision 0.15 of the original colour table, widened.
    const double factor = static_cast<double>(0.15f);
    // Edges are pulled much closer to white than points: channel 0 becomes 216, and (0, 255, 225)
    // becomes (216, 255, 250). The factor and offset together still top out at 255.
    colour = CColour(Lighten(colour.r, factor, 216.75), Lighten(colour.g, factor, 216.75),
                     Lighten(colour.b, factor, 216.75), 254);
  }
  return PackColour(colour);
}

// The steps apply in order, each working on the result of the one before, so their sequence
// decides what combined flags look like.
unsigned CDisplaySubMesh::GetTriangleStateColour(std::uint32_t flags) {
  CColour colour(255, 255, 255, 255);
  if (flags & 0x2) colour = CColour(0, 255, 225, 100);
  if (flags & kHighlightedBit) {
    // Green is 255 in both colours possible at this point, so it is written directly. Alpha moves
    // towards 100: a base of 100 stays 100, and 255 becomes 177.
    colour = CColour(Lighten(colour.r, 0.5, 127.5), 255, Lighten(colour.b, 0.5, 127.5),
                     Lighten(colour.a, 0.5, 50.0));
  }
  // Placed last so that it replaces the whole colour, including any highlight.
  if (flags & 0x200) colour = CColour(0, 128, 128, 100);
  return PackColour(colour);
}

unsigned CDisplaySubMesh::GetBorderColour() {
  // Every border's flags, masked with the slot's include bits, meet the same
  // entry of the table first.
  return GetEdgeStateColour(RuleOfSlot(kBorderSlot).include);
}

// The id is used as the packed colour without conversion: 66051 is 0x010203, so R is 3, G is 2 and
// B is 1. The top byte is 0 for ids and for "nothing" alike.
unsigned CDisplaySubMesh::GetPickColour(std::uint32_t id) {
  // Ids are read back as R + 256 G + 65536 B: a larger one would alias a
  // smaller id or read as "nothing".
  return id <= kLastPickId ? id : kNoPickColour;
}
