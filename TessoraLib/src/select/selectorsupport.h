#pragma once

// What the selectors of the select task share: reading the parameter table,
// the mode, id ranges, and the group, material, object and smoothing-group
// sources that several kinds offer.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "mesh/cmultimeshuv.h"
#include "value/cval.h"
#include "value/primtypes.h"

namespace NTZR::NSelectorSupport {

inline constexpr std::string_view kPickingSource = "PyramidalFrustum.Section";

// The candidate sources of each kind, in chain order: the first enabled one
// gives the candidates. "PyramidalFrustum.Section" stands for picking.
const std::vector<std::string_view>& SourceChain(PRIMTYPES kind);
// The first enabled source of kind's chain; empty when none is.
std::string_view FirstEnabledSource(const CVal& params, PRIMTYPES kind);

// The mode: the first enabled of "Select", "DeSelect", "Mirror".
enum class EMode { None, Select, DeSelect, Mirror };
EMode ReadMode(const CVal& params);

// Applies the mode to a flag: set, clear or toggle mask.
template <class T>
void ApplyMode(EMode mode, T& element, std::uint32_t mask) {
  switch (mode) {
    case EMode::Select:
      element.SetProperty(mask);
      break;
    case EMode::DeSelect:
      element.ClearProperty(mask);
      break;
    case EMode::Mirror:
      if (element.HasProperty(mask)) {
        element.ClearProperty(mask);
      } else {
        element.SetProperty(mask);
      }
      break;
    case EMode::None:
      break;
  }
}

// An id names an element only when it is neither negative nor past the end:
// the edge anchor is -1 until an edge is picked, and callers pass it on.
inline bool InRange(std::int64_t id, std::uint32_t count) { return id >= 0 && id < count; }

// "IDs", empty when absent.
std::vector<int> ReadIDs(const CVal& params);

// The first index of each requested name in the mesh's names list (namesKey:
// "MaterialsNames" or "ObjectsNames"); an unknown name gives nothing, a name
// asked twice gives its index twice.
std::vector<int> NameIndices(const CMultiMeshUV& mesh, const char* namesKey,
                             const std::vector<std::string>& names);

// One per-polygon attribute source: the list of per-polygon values and the
// values asked for.
struct SPolyValueSource {
  std::vector<int> PerPoly;
  std::vector<int> Wanted;
};

// Reads the request for key ("SmoothingGroups", "Materials" or "Objects").
SPolyValueSource ReadAttributeSource(const CMultiMeshUV& mesh, const CVal& params,
                                     std::string_view key);

// The two polygons across an edge when it is a real polygon side between
// two triangles (more than one triangle, not a diagonal); false otherwise.
bool GetSidePolys(const CMultiMeshUV& mesh, std::uint32_t e, std::uint32_t& a, std::uint32_t& b);

// Every edge on the border of the wanted values: for each edge with polygons
// a, b inside the per-polygon list and different values there, once per
// wanted value that one of them holds.
void ForEachAttributeBorderEdge(const CMultiMeshUV& mesh, const SPolyValueSource& source,
                                const std::function<void(std::uint32_t)>& visit);

// Every edge on the border of each named polygon group (one side in it, the
// other not), once per name; an unknown name gives nothing.
void ForEachPolyGroupBorderEdge(const CMultiMeshUV& mesh, const std::vector<std::string>& names,
                                const std::function<void(std::uint32_t)>& visit);

// The polygon ids of each named polygon group in turn (an unknown name gives
// nothing); ids the mesh does not have are skipped.
void ForEachPolyGroupPoly(const CMultiMeshUV& mesh, const std::vector<std::string>& names,
                          const std::function<void(std::uint32_t)>& visit);

// Every polygon id inside the per-polygon list (and the mesh) whose value is
// wanted, once per matching wanted value.
void ForEachMatchingPoly(const CMultiMeshUV& mesh, const SPolyValueSource& source,
                         const std::function<void(std::uint32_t)>& visit);

// The island of an element through the mesh's id table; -1 for none.
std::int32_t IslandOf(const std::vector<SDoubleSubID>& table, std::uint32_t id);

// Keeps, in order, the ids whose island has the visible flag (with
// "FilterIslandVisible"), then those whose island is selected (with
// "FilterIslandSelected").
void FilterByIsland(const CMultiMeshUV& mesh, const CVal& params,
                    const std::vector<SDoubleSubID>& table, std::vector<std::uint32_t>& ids);

}  // namespace NTZR::NSelectorSupport
