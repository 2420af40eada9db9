#include "viewport/CDisplayMesh.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <iterator>
#include <limits>
#include <type_traits>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <GL/gl.h>

#include "feature/CAppException.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmesh.h"
#include "mesh/cvertexuv.h"
#include "value/csymplane.h"

namespace {

// Islands rebuilt between two splices: their copies are what an update
// holds beside the shared sets.
constexpr std::size_t kBatchIslands = 2048;
// And the elements (vertices, edges, triangles) a batch takes once past its
// first island: large islands are rebuilt a few at a time, so that their
// copies and the shared sets never hold a large mesh twice.
constexpr std::size_t kBatchElements = std::size_t(1) << 20;

// The most vertices one range draws (a multiple of every valence): the
// software GL driver holds work memory in proportion to a draw's vertices,
// so a soup drawn as one range would cost more than its arrays.
constexpr int kRangeVertices = 6 * 4096;

// The vertices of one primitive of a set's kind (0 for a set never filled).
std::uint32_t ValenceOfKind(int kind) { return kind == 1 ? 3 : kind == 2 ? 2 : kind == 3 ? 1 : 0; }

// Copies count elements from source at first into out, zeros past the end
// of source: an island whose array is shorter than its primitives take (or
// missing) still keeps every other island's elements at their place.
template <typename T>
void AppendPadded(std::vector<T>& out, const CVBO<T>& source, std::size_t first,
                  std::size_t count) {
  const std::size_t size = source.GetSize();
  const std::size_t available = first < size ? std::min(count, size - first) : 0;
  if (available != 0) {
    const T* data = source.Data();
    out.insert(out.end(), data + first, data + first + available);
  }
  out.resize(out.size() + (count - available), T{});
}

// Replaces the array's elements with those of values, keeping its buffer
// object (uploaded again when next drawn) and reserving no more than needed.
template <typename T>
void StoreArray(CVBO<T>& array, const std::vector<T>& values) {
  const auto size = static_cast<std::uint32_t>(values.size());
  if (size == 0) {
    array.Reset(0);
    return;
  }
  if (size > array.GetCapacity()) array.Reset(0);
  array.Reserve(size);
  array.Resize(size);
  std::copy(values.begin(), values.end(), array.Data());
}

// Elements [first, first + count) of array into out (nothing from an empty
// array).
template <typename T>
void CopyRange(CVBO<T>& out, const CVBO<T>& array, std::size_t first, std::size_t count) {
  if (array.IsEmpty()) return;
  std::vector<T> values;
  values.reserve(count);
  AppendPadded(values, array, first, count);
  StoreArray(out, values);
}

// Gives back what the array's growth reserved past its elements, when that
// is worth a copy.
template <typename T>
void ShrinkToSize(CVBO<T>& array) {
  if (array.GetCapacity() - array.GetSize() <= array.GetSize() / 8) return;
  CVBO<T> exact;
  CopyRange(exact, array, 0, array.GetSize());
  array = std::move(exact);
}

// The set's UV array holds the same elements as its 3D array.
bool AreUVsThe3DPositions(const CDispPrimSet& set) {
  const CVBO<float>& uvs = set.GetPositionsUV();
  const CVBO<float>& positions = set.GetPositions3D();
  return std::equal(uvs.begin(), uvs.end(), positions.begin(), positions.end());
}

bool IsSymmetryOn(const NTZR::CMultiMeshUV& mesh) {
  const auto* plane = dynamic_cast<const NTZR::CSymPlane*>(mesh.GetNode("SymPlane"));
  return plane != nullptr && plane->IsEnabled();
}

// ORs what changed in more into change.
void AddChange(NTZR::CDataRepport::SIslandChange& change,
               const NTZR::CDataRepport::SIslandChange& more) {
  change.VertChanges |= more.VertChanges;
  change.EdgeChanges |= more.EdgeChanges;
  change.TriChanges |= more.TriChanges;
  change.IslandChanges |= more.IslandChanges;
  change.UVsChanged = change.UVsChanged || more.UVsChanged;
  change.DensityChanged = change.DensityChanged || more.DensityChanged;
  change.PinChanged = change.PinChanged || more.PinChanged;
  change.ProtectChanged = change.ProtectChanged || more.ProtectChanged;
}

}  // namespace

CDisplayMesh::CDisplayMesh() { m_firsts.fill(std::vector<std::uint32_t>(1, 0)); }

int CDisplayMesh::ArraysSlot(int slot) {
  return slot == CDisplaySubMesh::kBorderSlot ? CDisplaySubMesh::kWireframeSlot : slot;
}

void CDisplayMesh::CollectRanges(int slot, std::uint32_t mask, std::uint32_t excluded,
                                 std::vector<int>& firsts, std::vector<int>& counts) const {
  const std::uint32_t valence = ValenceOfKind(m_slots[slot].GetKind());
  const int arraysSlot = ArraysSlot(slot);
  // Islands past the entries kept have no elements in the slot.
  const auto end = std::min<std::size_t>(m_islands.size(), m_firsts[slot].size() - 1);
  for (std::uint32_t i = 0; i < end; ++i) {
    const std::uint32_t properties = m_islands[i].properties;
    if ((properties & mask) != mask || (properties & excluded) != 0) continue;
    const std::uint32_t count = RangeCount(slot, i) * valence;
    if (count == 0) continue;
    const auto first = static_cast<int>(FirstOf(arraysSlot, i) * valence);
    // Neighbours drawn together are one range: a soup of visible islands is
    // a few draws.
    if (!firsts.empty() && firsts.back() + counts.back() == first &&
        counts.back() + static_cast<int>(count) <= kRangeVertices) {
      counts.back() += static_cast<int>(count);
    } else {
      firsts.push_back(first);
      counts.push_back(static_cast<int>(count));
    }
  }
}

void CDisplayMesh::DisplayPrimSet(int slot, unsigned displayModes, int colourRow,
                                  std::uint32_t propertyMask, std::uint32_t excludedMask) const {
  if (slot < 0 || slot >= CDisplaySubMesh::kSlotCount || m_slots[slot].GetKind() == 0) return;
  std::vector<int> firsts, counts;
  CollectRanges(slot, propertyMask, excludedMask, firsts, counts);
  if (firsts.empty()) return;
  DisplayRanges(slot, displayModes, colourRow, firsts, counts);
}

void CDisplayMesh::DisplayRanges(int slot, unsigned displayModes, int colourRow,
                                 const std::vector<int>& firsts,
                                 const std::vector<int>& counts) const {
  // A negative row names no row: the set then draws in the current colour.
  unsigned row = colourRow < 0 ? ~0u : static_cast<unsigned>(colourRow);
  if (slot == CDisplaySubMesh::kBorderSlot && row == CDisplaySubMesh::kStateRow) {
    // The wireframe's arrays hold no state row: the borders' one colour is
    // the current colour instead.
    const unsigned colour = CDisplaySubMesh::GetBorderColour();
    glColor4ub(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, colour >> 24);
    row = ~0u;
  }
  m_slots[ArraysSlot(slot)].DisplayRanges(displayModes, row, firsts, counts);
}

void CDisplayMesh::DisplayIsland(int slot, std::uint32_t index, unsigned displayModes,
                                 int colourRow) const {
  if (slot < 0 || slot >= CDisplaySubMesh::kSlotCount || index >= m_islands.size()) return;
  const std::uint32_t valence = ValenceOfKind(m_slots[slot].GetKind());
  const auto count = static_cast<int>(RangeCount(slot, index) * valence);
  if (count == 0) return;
  DisplayRanges(slot, displayModes, colourRow,
                {static_cast<int>(FirstOf(ArraysSlot(slot), index) * valence)}, {count});
}

CDisplaySubMesh CDisplayMesh::GetSubMesh(std::uint32_t index) const {
  if (index >= m_islands.size()) {
    throw CAppException("CDisplayMesh::GetSubMesh", "CFeatureMeshDisplay", __LINE__);
  }
  const SIslandState& state = m_islands[index];
  CDisplaySubMesh subMesh;
  subMesh.m_vertexCount = state.vertexCount;
  subMesh.m_edgeCount = state.edgeCount;
  subMesh.m_triangleCount = state.triangleCount;
  subMesh.m_properties = state.properties;
  for (int slot = 0; slot < CDisplaySubMesh::kSlotCount; ++slot) {
    const CDispPrimSet& shared = m_slots[slot];
    if (shared.GetKind() == 0) continue;
    const std::size_t vertices = ValenceOfKind(shared.GetKind());
    const std::size_t first = FirstOf(slot, index) * vertices;
    const std::size_t count = RangeCount(slot, index) * vertices;
    CDispPrimSet& set = subMesh.m_primSets[slot];
    set.SetPrimitives(shared.GetKind(), slot, static_cast<int>(RangeCount(slot, index)));
    if (slot == CDisplaySubMesh::kBorderSlot) {
      CopyBorders(index, set);
      continue;
    }
    CopyRange(set.GetPositions3D(), shared.GetPositions3D(), 3 * first, 3 * count);
    CopyRange(set.GetPositionsUV(), shared.GetDrawnPositionsUV(), 3 * first, 3 * count);
    CopyRange(set.GetNormals(), shared.GetNormals(), 3 * first, 3 * count);
    set.GetColourRows().resize(shared.GetColourRows().size());
    for (std::size_t row = 0; row < shared.GetColourRows().size(); ++row) {
      CopyRange(set.GetColourRows()[row], shared.GetColourRows()[row], first, count);
    }
  }
  return subMesh;
}

void CDisplayMesh::CopyBorders(std::uint32_t index, CDispPrimSet& set) const {
  const CDispPrimSet& wireframe = m_slots[CDisplaySubMesh::kWireframeSlot];
  const std::size_t first = 2 * FirstOf(CDisplaySubMesh::kWireframeSlot, index);
  const std::size_t count = 2 * RangeCount(CDisplaySubMesh::kBorderSlot, index);
  CopyRange(set.GetPositions3D(), wireframe.GetPositions3D(), 3 * first, 3 * count);
  CopyRange(set.GetPositionsUV(), wireframe.GetDrawnPositionsUV(), 3 * first, 3 * count);
  // The rows a rebuild writes: none for pick ids, the one state colour.
  std::vector<CVBO<unsigned>>& rows = set.GetColourRows();
  rows.resize(CDisplaySubMesh::kStateRow + 1);
  rows[CDisplaySubMesh::kStateRow].Resize(static_cast<std::uint32_t>(count),
                                          CDisplaySubMesh::GetBorderColour());
}

bool CDisplayMesh::HasSubMeshProperty(std::uint32_t index, std::uint32_t mask) const {
  if (index >= m_islands.size()) {
    throw CAppException("CDisplayMesh::HasSubMeshProperty", "CFeatureMeshDisplay", __LINE__);
  }
  return (m_islands[index].properties & mask) == mask;
}

std::uint32_t CDisplayMesh::GetSlotRefills(std::uint32_t index, int slot) const {
  if (index >= m_islands.size() || slot < 0 || slot >= CDisplaySubMesh::kSlotCount) {
    throw CAppException("CDisplayMesh::GetSlotRefills", "CFeatureMeshDisplay", __LINE__);
  }
  return m_islands[index].refills[slot];
}

std::size_t CDisplayMesh::GetHeldBytes() const {
  std::size_t bytes = 0;
  for (const CDispPrimSet& set : m_slots) {
    for (const CVBO<float>* array :
         {&set.GetPositions3D(), &set.GetPositionsUV(), &set.GetNormals()}) {
      bytes += sizeof(float) * array->GetCapacity();
    }
    for (const CVBO<unsigned>& row : set.GetColourRows()) {
      bytes += sizeof(unsigned) * row.GetCapacity();
    }
  }
  return bytes;
}

bool CDisplayMesh::HasSubMeshWithoutUVs() const {
  for (const SIslandState& state : m_islands) {
    // A mesh read without UVs keeps its 3D positions as UVWs.
    if ((state.properties & CDisplaySubMesh::PROPERTY_NOT_FLAT) != 0) return true;
  }
  return false;
}

std::size_t CDisplayMesh::GetTriangleCount() const {
  std::size_t count = 0;
  for (const SIslandState& state : m_islands) count += state.triangleCount;
  return count;
}

void CDisplayMesh::UpdateColorMap(const NTZR::CMultiMeshUV& mesh,
                                  const NTZR::CDataRepport& report) {
  const bool meshReplaced = (report.GetTaskFlags() & 0x1) != 0;
  if (meshReplaced) RecreateSubMeshes(mesh);
  const SColorMapParams params = ReadColorMapParams(mesh);
  SColorMapContext context = MakeColorMapContext(params.ColorMapID);
  ReadColorMapMeshValues(context, mesh);
  const bool symmetryWas = m_symmetryPointsShown;
  m_symmetryPointsShown = IsSymmetryOn(mesh);
  try {
    // The recreated list holds no island drawn yet: every one is rebuilt.
    if (meshReplaced) {
      RebuildAll(mesh, context);
    } else {
      UpdateIslands(mesh, report, params, context, symmetryWas != m_symmetryPointsShown);
    }
  } catch (...) {
    // The next update refills the symmetry slot of every island again.
    m_symmetryPointsShown = symmetryWas;
    throw;
  }
  m_cachedParams = params;
}

void CDisplayMesh::UpdateIslands(const NTZR::CMultiMeshUV& mesh, const NTZR::CDataRepport& report,
                                 const SColorMapParams& params, const SColorMapContext& context,
                                 bool symmetryChanged) {
  // The worker recreates the list with every topology change, so a record
  // past the list (or past the mesh) means the two went apart: the list is
  // made anew from the mesh rather than trusted.
  bool recordPastList = false;
  for (const auto& [index, change] : report.GetIslands()) {
    if (index >= m_islands.size() || index >= mesh.GetIslandsNB()) recordPastList = true;
  }
  if (recordPastList) {
    RecreateSubMeshes(mesh);
    RebuildAll(mesh, context);
  } else if (params == m_cachedParams && symmetryChanged &&
             m_islands.size() == mesh.GetIslandsNB()) {
    // Symmetry on or off refills the symmetry slot of every island, beside
    // what the report names.
    std::vector<NTZR::CDataRepport::SIslandChange> changes(m_islands.size());
    for (auto& change : changes) change.VertChanges = NTZR::CVertexUV::PROPERTY_SYM_PAIRED;
    for (const auto& [index, change] : report.GetIslands()) AddChange(changes[index], change);
    RebuildIslands(
        changes.size(),
        [&](std::size_t k) {
          const auto index = static_cast<std::uint32_t>(k);
          return SIslandRebuild{index, &mesh.GetIsland(index), &changes[index]};
        },
        context);
  } else if (params == m_cachedParams && !symmetryChanged) {
    std::vector<SIslandRebuild> rebuilds;
    rebuilds.reserve(report.GetIslands().size());
    for (const auto& [index, change] : report.GetIslands()) {
      rebuilds.push_back({index, &mesh.GetIsland(index), &change});
    }
    RebuildIslands(rebuilds, context);
  } else {
    RebuildAll(mesh, context);
  }
}

void CDisplayMesh::RecreateSubMeshes(const NTZR::CMultiMeshUV& mesh) {
  // New sets rather than emptied ones: an emptied array keeps its capacity,
  // so a smaller mesh after a larger one would hold the larger one's memory.
  m_islands = std::vector<SIslandState>(mesh.GetIslandsNB());
  for (int slot = 0; slot < CDisplaySubMesh::kSlotCount; ++slot) {
    m_slots[slot] = CDispPrimSet();
    m_firsts[slot] = std::vector<std::uint32_t>(1, 0);
  }
#ifdef __GLIBC__
  // The old sets, and what the worker's import or topology change freed,
  // stay resident in the allocator's heaps (the threads' own among them)
  // unless handed back: the new sets would then be filled beside them.
  malloc_trim(0);
#endif
}

void CDisplayMesh::RebuildAll(const NTZR::CMultiMeshUV& mesh, const SColorMapContext& context) {
  // Without a topology report the list keeps its length; a list that no
  // longer matches the mesh would name islands that are gone.
  if (m_islands.size() != mesh.GetIslandsNB()) RecreateSubMeshes(mesh);
  const NTZR::CDataRepport::SIslandChange all = CDisplaySubMesh::AllChanged();
  m_expectedPrimitives = CountSlotPrimitives(mesh);
  // Dropped however the rebuild ends: a later update reserves by steps.
  struct SDropExpected {
    std::array<std::uint64_t, CDisplaySubMesh::kSlotCount>& expected;
    ~SDropExpected() { expected.fill(0); }
  } dropExpected{m_expectedPrimitives};
  // Records made batch by batch: a soup would otherwise hold one per
  // triangle.
  RebuildIslands(
      m_islands.size(),
      [&](std::size_t k) {
        const auto index = static_cast<std::uint32_t>(k);
        return SIslandRebuild{index, &mesh.GetIsland(index), &all};
      },
      context);
}

std::array<std::uint64_t, CDisplaySubMesh::kSlotCount> CDisplayMesh::CountSlotPrimitives(
    const NTZR::CMultiMeshUV& mesh) const {
  std::uint64_t totals[CDisplaySubMesh::kSlotCount] = {};
  const auto islands = static_cast<std::int64_t>(mesh.GetIslandsNB());
#pragma omp parallel for schedule(dynamic, 256) reduction(+ : totals[:CDisplaySubMesh::kSlotCount])
  for (std::int64_t i = 0; i < islands; ++i) {
    const auto counts = CDisplaySubMesh::CountSlotPrimitives(
        mesh.GetIsland(static_cast<std::uint32_t>(i)), m_symmetryPointsShown);
    for (int slot = 0; slot < CDisplaySubMesh::kSlotCount; ++slot) totals[slot] += counts[slot];
  }
  std::array<std::uint64_t, CDisplaySubMesh::kSlotCount> result{};
  std::copy(std::begin(totals), std::end(totals), result.begin());
  return result;
}

void CDisplayMesh::RebuildIsland(std::uint32_t index, const NTZR::CSubMesh& island,
                                 const SColorMapContext& context) {
  if (index >= m_islands.size()) {
    throw CAppException("CDisplayMesh::RebuildIsland", "CFeatureMeshDisplay", __LINE__);
  }
  const NTZR::CDataRepport::SIslandChange all = CDisplaySubMesh::AllChanged();
  const SIslandRebuild rebuild{index, &island, &all};
  RebuildBatch(&rebuild, 1, context);
}

void CDisplayMesh::RebuildIslands(const std::vector<SIslandRebuild>& rebuilds,
                                  const SColorMapContext& context) {
  RebuildIslands(
      rebuilds.size(), [&rebuilds](std::size_t k) { return rebuilds[k]; }, context);
}

void CDisplayMesh::RebuildIslands(std::size_t count,
                                  const std::function<SIslandRebuild(std::size_t)>& rebuildAt,
                                  const SColorMapContext& context) {
  std::vector<SIslandRebuild> batch;
  std::size_t next = 0;
  while (next < count) {
    batch.clear();
    std::size_t elements = 0;
    while (next < count && batch.size() < kBatchIslands &&
           (batch.empty() || elements < kBatchElements)) {
      batch.push_back(rebuildAt(next++));
      const NTZR::CSubMesh& island = *batch.back().island;
      elements += std::size_t(island.GetVertsNB()) + island.GetEdgesNB() + island.GetTrisNB();
    }
    RebuildBatch(batch.data(), batch.size(), context);
  }
  // The splices grow the arrays step by step, so that a rebuild batch after
  // batch copies each element a few times only; what that reserved past the
  // elements is given back once the update is done.
  ShrinkSharedArrays();
}

void CDisplayMesh::ShrinkSharedArrays() {
  for (CDispPrimSet& set : m_slots) {
    for (CVBO<float>* array : {&set.GetPositions3D(), &set.GetPositionsUV(), &set.GetNormals()}) {
      ShrinkToSize(*array);
    }
    for (CVBO<unsigned>& row : set.GetColourRows()) ShrinkToSize(row);
  }
  for (std::vector<std::uint32_t>& starts : m_firsts) starts.shrink_to_fit();
}

void CDisplayMesh::RebuildBatch(const SIslandRebuild* rebuilds, std::size_t batchSize,
                                const SColorMapContext& context) {
  // The report's islands come in ascending order; a splice needs them so.
  std::vector<SIslandRebuild> batch(rebuilds, rebuilds + batchSize);
  std::sort(batch.begin(), batch.end(),
            [](const SIslandRebuild& a, const SIslandRebuild& b) { return a.index < b.index; });
  batch.erase(std::unique(batch.begin(), batch.end(),
                          [](const SIslandRebuild& a, const SIslandRebuild& b) {
                            return a.index == b.index;
                          }),
              batch.end());
  std::vector<CDisplaySubMesh> copies;
  copies.reserve(batch.size());
  std::vector<std::array<std::uint64_t, CDisplaySubMesh::kSlotCount>> countersBefore(batch.size());
  for (std::size_t k = 0; k < batch.size(); ++k) {
    copies.push_back(GetSubMesh(batch[k].index));
    copies.back().ShowSymmetryPoints(m_symmetryPointsShown);
    for (int slot = 0; slot < CDisplaySubMesh::kSlotCount; ++slot) {
      countersBefore[k][slot] = copies[k].GetPrimSet(slot).GetChangeCounter();
    }
  }
  // A read through the value tree may compute and store a derived value:
  // those happen here, one island after the other.
  for (std::size_t k = 0; k < batch.size(); ++k) {
    copies[k].PrepareColourValues(*batch[k].island, *batch[k].change, context);
  }
  const auto count = static_cast<std::int64_t>(batch.size());
  std::vector<std::exception_ptr> failures(batch.size());
#pragma omp parallel for schedule(dynamic, 1) if (count > 1)
  for (std::int64_t k = 0; k < count; ++k) {
    try {
      copies[k].Rebuild(*batch[k].island, *batch[k].change, context);
    } catch (...) {
      failures[k] = std::current_exception();
    }
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  std::vector<std::uint32_t> indices(batch.size());
  // Slots no copy refilled keep their shared arrays (and GL buffers) as
  // they are.
  std::array<bool, CDisplaySubMesh::kSlotCount> refilled{};
  for (std::size_t k = 0; k < batch.size(); ++k) {
    indices[k] = batch[k].index;
    SIslandState& state = m_islands[indices[k]];
    state.vertexCount = copies[k].GetVertexCount();
    state.edgeCount = copies[k].GetEdgeCount();
    state.triangleCount = copies[k].GetTriangleCount();
    state.properties = copies[k].GetProperties();
    for (int slot = 0; slot < CDisplaySubMesh::kSlotCount; ++slot) {
      if (copies[k].GetPrimSet(slot).GetChangeCounter() != countersBefore[k][slot]) {
        ++state.refills[slot];
        refilled[slot] = true;
      }
    }
  }
  for (int slot = 0; slot < CDisplaySubMesh::kSlotCount; ++slot) {
    if (refilled[slot]) SpliceSlot(slot, indices, copies);
  }
}

void CDisplayMesh::SpliceSlot(int slot, const std::vector<std::uint32_t>& indices,
                              std::vector<CDisplaySubMesh>& copies) {
  if (indices.empty()) return;
  CDispPrimSet& shared = m_slots[slot];
  int kind = shared.GetKind();
  for (const CDisplaySubMesh& copy : copies) {
    if (kind == 0) kind = copy.GetPrimSet(slot).GetKind();
  }
  if (kind == 0) return;
  const std::size_t valence = ValenceOfKind(kind);
  const auto oldFirst = [this, slot](std::uint32_t i) { return FirstOf(slot, i); };
  // The new ranges from the first rebuilt island on (those before it stay):
  // a copy's count for the rebuilt islands, the old one for the rest, as far
  // as the last island with elements then.
  const std::uint32_t front = indices.front();
  const auto last = std::max<std::uint32_t>(static_cast<std::uint32_t>(m_firsts[slot].size()) - 1,
                                            indices.back() + 1);
  std::vector<std::uint32_t> newFirsts(last - front + 1);
  bool sameRanges = true;
  {
    newFirsts[0] = oldFirst(front);
    std::size_t k = 0;
    for (std::uint32_t i = front; i < last; ++i) {
      std::uint32_t count = RangeCount(slot, i);
      if (k < indices.size() && indices[k] == i) {
        const std::uint32_t rebuilt = copies[k++].GetPrimSet(slot).GetCount();
        sameRanges = sameRanges && rebuilt == count;
        count = rebuilt;
      }
      newFirsts[i - front + 1] = newFirsts[i - front] + count;
    }
  }
  const std::uint32_t total = newFirsts.back();
  const auto newFirst = [&](std::uint32_t i) {
    if (i < front) return oldFirst(i);
    return i - front < newFirsts.size() ? newFirsts[i - front] : total;
  };
  // One array: the unchanged runs of the old one and the copies' arrays in
  // island order, each island padded to its vertex count. What comes before
  // the first rebuilt island stays in place, so that a whole rebuild, batch
  // after batch in island order, writes each element once.
  const auto spliceArray = [&](auto& sharedArray, auto arrayOf, std::size_t perVertex) {
    bool present = !sharedArray.IsEmpty();
    for (CDisplaySubMesh& copy : copies) {
      const auto* array = arrayOf(copy.m_primSets[slot]);
      present = present || (array != nullptr && !array->IsEmpty());
    }
    if (!present) return;
    const std::size_t perPrimitive = valence * perVertex;
    using Element = std::remove_cvref_t<decltype(sharedArray[0])>;
    // Same ranges in an array that holds them all (a UV or colour change):
    // each copy overwrites its own range, the rest is not moved.
    if (sameRanges && sharedArray.GetSize() == total * perPrimitive) {
      Element* data = nullptr;
      for (std::size_t k = 0; k < indices.size(); ++k) {
        const auto* array = arrayOf(copies[k].m_primSets[slot]);
        const std::size_t first = newFirst(indices[k]) * perPrimitive;
        const std::size_t count = RangeCount(slot, indices[k]) * perPrimitive;
        if (count == 0) continue;
        if (data == nullptr) data = sharedArray.Data();
        std::vector<Element> values;
        if (array != nullptr) AppendPadded(values, *array, 0, count);
        values.resize(count, Element{});
        std::copy(values.begin(), values.end(), data + first);
      }
      return;
    }
    // One copy that is the whole slot (an island alone, or the only one with
    // elements there) gives its array as it is, rather than a second one.
    if (indices.size() == 1 && newFirst(indices[0]) == 0 && newFirst(indices[0] + 1) == total) {
      auto* array = arrayOf(copies[0].m_primSets[slot]);
      if (array != nullptr && array->GetSize() == total * perPrimitive) {
        sharedArray = std::move(*array);
        return;
      }
    }
    // An array the earlier islands did not fill is written from the start.
    const std::uint32_t start = sharedArray.GetSize() >= oldFirst(front) * perPrimitive ? front : 0;
    std::vector<Element> tail;
    tail.reserve((total - newFirst(start)) * perPrimitive);
    std::uint32_t next = start;  // the first island not yet written
    for (std::size_t k = 0; k <= indices.size(); ++k) {
      const std::uint32_t until =
          k < indices.size() ? indices[k] : static_cast<std::uint32_t>(m_islands.size());
      AppendPadded(tail, sharedArray, oldFirst(next) * perPrimitive,
                   (oldFirst(until) - oldFirst(next)) * perPrimitive);
      if (k == indices.size()) break;
      const auto* array = arrayOf(copies[k].m_primSets[slot]);
      const std::size_t count = copies[k].GetPrimSet(slot).GetCount() * perPrimitive;
      if (array != nullptr) {
        AppendPadded(tail, *array, 0, count);
      } else {
        tail.resize(tail.size() + count, Element{});
      }
      next = until + 1;
    }
    const std::size_t offset = newFirst(start) * perPrimitive;
    const auto size = static_cast<std::uint32_t>(offset + tail.size());
    // A whole rebuild knows the slot's final size, and reserves it at once:
    // growing step by step would hold the old array beside the new one at
    // every step, and a last step's slack once the last batch is in.
    // Otherwise the array grows by an eighth rather than by half.
    if (size > sharedArray.GetCapacity()) {
      const std::uint64_t expected = m_expectedPrimitives[slot] * perPrimitive;
      sharedArray.Reserve(
          expected >= size && expected <= std::numeric_limits<std::uint32_t>::max()
              ? static_cast<std::uint32_t>(expected)
              : std::max(size, sharedArray.GetCapacity() + sharedArray.GetCapacity() / 8));
    }
    sharedArray.Resize(size);
    std::copy(tail.begin(), tail.end(), sharedArray.Data() + offset);
  };
  // The borders are drawn from the wireframe's arrays: only their ranges
  // are kept.
  if (slot == CDisplaySubMesh::kBorderSlot) {
    SpliceRanges(slot, kind, front, newFirsts);
    return;
  }
  // UVs that are the 3D positions in every island (a mesh read without UVs)
  // are kept once; the first island with UVs of its own brings the UV array
  // back, filled from the 3D one before that changes.
  const bool uvsFrom3D = (shared.AreUVsFrom3D() || shared.GetPositions3D().IsEmpty()) &&
                         std::all_of(copies.begin(), copies.end(), [slot](const auto& copy) {
                           return AreUVsThe3DPositions(copy.GetPrimSet(slot));
                         });
  if (!uvsFrom3D && shared.AreUVsFrom3D()) {
    shared.GetPositionsUV() = shared.GetPositions3D();
    shared.SetUVsFrom3D(false);
  }
  spliceArray(
      shared.GetPositions3D(), [](CDispPrimSet& s) { return &s.GetPositions3D(); }, 3);
  if (uvsFrom3D) {
    shared.GetPositionsUV().Reset(0);
    shared.SetUVsFrom3D(true);
  } else {
    spliceArray(
        shared.GetPositionsUV(), [](CDispPrimSet& s) { return &s.GetPositionsUV(); }, 3);
  }
  spliceArray(
      shared.GetNormals(), [](CDispPrimSet& s) { return &s.GetNormals(); }, 3);
  std::size_t rows = shared.GetColourRows().size();
  for (const CDisplaySubMesh& copy : copies) {
    rows = std::max(rows, copy.GetPrimSet(slot).GetColourRows().size());
  }
  shared.GetColourRows().resize(rows);
  for (std::size_t row = 0; row < rows; ++row) {
    spliceArray(
        shared.GetColourRows()[row],
        [row](CDispPrimSet& s) -> CVBO<unsigned>* {
          return row < s.GetColourRows().size() ? &s.GetColourRows()[row] : nullptr;
        },
        1);
  }
  SpliceRanges(slot, kind, front, newFirsts);
}

void CDisplayMesh::SpliceRanges(int slot, int kind, std::uint32_t front,
                                const std::vector<std::uint32_t>& newFirsts) {
  std::vector<std::uint32_t>& starts = m_firsts[slot];
  // Entries past the end stood for the last one kept.
  starts.resize(front, starts.back());
  starts.insert(starts.end(), newFirsts.begin(), newFirsts.end());
  while (starts.size() > 1 && starts[starts.size() - 2] == starts.back()) starts.pop_back();
  m_slots[slot].SetPrimitives(kind, slot, static_cast<int>(newFirsts.back()));
}
