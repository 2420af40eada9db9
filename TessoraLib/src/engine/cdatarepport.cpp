#include "engine/cdatarepport.h"

namespace NTZR {

void CDataRepport::SIslandChange::SetAll() {
  VertChanges = 0xFFFFFFFFu;
  EdgeChanges = 0xFFFFFFFFu;
  TriChanges = 0xFFFFFFFFu;
  IslandChanges = 0xFFFFFFFFu;
  UVsChanged = true;
  DensityChanged = true;
  PinChanged = true;
  ProtectChanged = true;
}

CDataRepport::CDataRepport() : CVal(TYPE_NONE, FLAG_NONE) {}

CDataRepport::~CDataRepport() = default;

void CDataRepport::Clear() {
  m_islands.clear();
  m_taskFlags = 0;
}

CDataRepport::SIslandChange& CDataRepport::GetIsland(std::uint32_t index) {
  return m_islands[index];
}

const CDataRepport::SIslandChange* CDataRepport::FindIsland(std::uint32_t index) const {
  const auto found = m_islands.find(index);
  return found == m_islands.end() ? nullptr : &found->second;
}

}  // namespace NTZR
