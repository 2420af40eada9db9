#pragma once

// What the unfold task tests share: parameters and tasks from a few given
// entries over the defaults, the default brush, and the UVs of a document.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "value/cbrush.h"
#include "engine/unfoldparams.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cvertexuv.h"
#include "unfold/ctaskunfold.h"
#include "value/cval.h"
#include "value/cvector3.h"

namespace NTZRTest {

using SEntries = std::vector<std::pair<std::string, NTZR::CRef>>;

// A table holding the given entries.
inline NTZR::CRef Given(const SEntries& entries) {
  NTZR::CRef given = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  for (const auto& [key, value] : entries) given->Add(key, value);
  return given;
}

// The unfold parameters from the defaults and the given entries.
inline NTZR::CRef Params(const SEntries& entries = {}) {
  return NTZR::CRef(new NTZR::CTaskUnfoldParams(*Given(entries)));
}

inline NTZR::CRef UnfoldTask(const SEntries& entries) {
  return NTZR::CRef(new NTZR::CTaskUnfold(*Given(entries)));
}

inline const NTZR::CBrush& DefaultBrush() {
  static const NTZR::CBrush brush(1.0, 1.0, NTZR::NewValOfType(NTZR::CVal::TYPE_NONE));
  return brush;
}

// The UVWs of the vertices of a document or an island, in id order.
template <class Mesh>
std::vector<NTZR::CVector3> UVsOf(const Mesh& mesh) {
  std::vector<NTZR::CVector3> uvs;
  for (std::uint32_t v = 0; v < mesh.GetVertsNB(); ++v) uvs.push_back(mesh.GetVert(v).GetUVW());
  return uvs;
}

}  // namespace NTZRTest
