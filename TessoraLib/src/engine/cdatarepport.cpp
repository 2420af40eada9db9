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

namespace {

CDataRepport::SIslandChange WholeChange() {
  CDataRepport::SIslandChange change;
  change.SetAll();
  return change;
}

}  // namespace

void CDataRepport::Clear() {
  ClearIslands();
  m_taskFlags = 0;
}

void CDataRepport::ClearIslands() {
  m_islands.clear();
  m_whollyChanged = 0;
}

void CDataRepport::SetIslandsWhollyChanged(std::uint32_t count) {
  // A new map rather than an emptied one, which would keep its buckets.
  m_islands = CIslandChanges();
  m_whollyChanged = count;
}

CDataRepport::SIslandChange& CDataRepport::GetIsland(std::uint32_t index) {
  if (index < m_whollyChanged) {
    // A caller may have assigned a smaller change to the last one handed out.
    m_whollyChangedRecord.SetAll();
    return m_whollyChangedRecord;
  }
  return m_islands[index];
}

const CDataRepport::SIslandChange* CDataRepport::FindIsland(std::uint32_t index) const {
  static const SIslandChange whole = WholeChange();
  if (index < m_whollyChanged) return &whole;
  const auto found = m_islands.find(index);
  return found == m_islands.end() ? nullptr : &found->second;
}

}  // namespace NTZR
