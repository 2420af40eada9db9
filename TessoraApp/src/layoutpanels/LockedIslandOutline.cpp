#include "layoutpanels/LockedIslandOutline.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <utility>

#include "feature/IslandFrontier.h"
#include "layoutpanels/PackSelection.h"
#include "mesh/csubmesh.h"
#include "value/cval.h"

namespace {

// Below this many islands, starting the threads costs more than they save.
// Above it, they wait for memory side by side: each island's tables and
// records lie elsewhere.
constexpr std::int64_t kParallelIslands = 512;
constexpr int kIslandsPerTask = 64;

// A bool entry that exists and is true.
bool IsTrue(const NTZR::CVal& value, const char* path) {
  const NTZR::CRef* entry = FindPackEntry(value, path);
  return entry != nullptr && (*entry)->GetType() == NTZR::CVal::TYPE_BOOL && (*entry)->GetBool();
}

std::optional<std::uint32_t> ReadUVStamp(const NTZR::CVal& island) {
  const NTZR::CRef* marker = FindPackEntry(island, "UVCoords");
  if (marker == nullptr || !*marker) return std::nullopt;
  return (*marker)->GetVersion();
}

}  // namespace

bool CLockedIslandOutline::Update(const std::vector<SVisibleIsland>& visible) {
  std::vector<std::size_t> stale;
  std::vector<SIslandLines> islands = MatchLockedIslands(ReadLockedIslands(visible), stale);
  // Every island matched one drawn before, and as many as then: the same set.
  const bool changed = !stale.empty() || islands.size() != m_islands.size();
  try {
    BuildLines(islands, stale);
  } catch (...) {
    // The matched lines moved out of the old entries: nothing is reused next
    // time.
    m_islands.clear();
    throw;
  }
  m_islands = std::move(islands);
  return changed;
}

std::vector<CLockedIslandOutline::SLockedIsland> CLockedIslandOutline::ReadLockedIslands(
    const std::vector<SVisibleIsland>& visible) {
  const auto count = static_cast<std::int64_t>(visible.size());
  // Both loops read plain values only, which compute nothing.
  std::vector<std::uint8_t> isLocked(visible.size());
#pragma omp parallel for schedule(static) if (count >= kParallelIslands)
  for (std::int64_t k = 0; k < count; ++k) {
    const SVisibleIsland& entry = visible[static_cast<std::size_t>(k)];
    isLocked[static_cast<std::size_t>(k)] = entry.pack != nullptr && IsTrue(**entry.pack, "Locked");
  }
  // Sized to the locked islands: an entry per visible one would hold, for a
  // soup of millions with none locked, as much again as the visible list.
  std::vector<SLockedIsland> locked;
  locked.reserve(static_cast<std::size_t>(std::count(isLocked.begin(), isLocked.end(), 1)));
  for (std::size_t k = 0; k < visible.size(); ++k) {
    if (isLocked[k]) locked.push_back({visible[k].id, visible[k].island, std::nullopt});
  }
  const auto lockedCount = static_cast<std::int64_t>(locked.size());
#pragma omp parallel for schedule(static) if (lockedCount >= kParallelIslands)
  for (std::int64_t k = 0; k < lockedCount; ++k) {
    SLockedIsland& entry = locked[static_cast<std::size_t>(k)];
    entry.uvStamp = ReadUVStamp(**entry.island);
  }
  return locked;
}

std::vector<CLockedIslandOutline::SIslandLines> CLockedIslandOutline::MatchLockedIslands(
    const std::vector<SLockedIsland>& locked, std::vector<std::size_t>& stale) {
  std::vector<SIslandLines> islands;
  islands.reserve(locked.size());
  // Both lists run in id order.
  std::size_t old = 0;
  for (const SLockedIsland& entry : locked) {
    while (old < m_islands.size() && m_islands[old].id < entry.id) ++old;
    if (old < m_islands.size() && m_islands[old].id == entry.id &&
        m_islands[old].island.Get() == entry.island->Get()) {
      SIslandLines& drawn = m_islands[old];
      if (!entry.uvStamp || drawn.uvStamp != entry.uvStamp) {
        // Its array is refilled: after a move, no island needs a new one.
        drawn.points.clear();
        drawn.uvStamp = entry.uvStamp;
        stale.push_back(islands.size());
      }
      islands.push_back(std::move(drawn));
      continue;
    }
    stale.push_back(islands.size());
    islands.push_back({entry.id, *entry.island, entry.uvStamp, {}});
  }
  return islands;
}

void CLockedIslandOutline::BuildLines(std::vector<SIslandLines>& islands,
                                      const std::vector<std::size_t>& stale) {
  const auto count = static_cast<std::int64_t>(stale.size());
  std::vector<std::exception_ptr> failures(stale.size());
#pragma omp parallel for schedule(dynamic, kIslandsPerTask) if (count >= kParallelIslands)
  for (std::int64_t k = 0; k < count; ++k) {
    SIslandLines& lines = islands[stale[static_cast<std::size_t>(k)]];
    try {
      AddFrontierLines(static_cast<const NTZR::CSubMesh&>(*lines.island), lines.points);
    } catch (...) {
      failures[static_cast<std::size_t>(k)] = std::current_exception();
    }
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

void CLockedIslandOutline::CopyTo(CVBO<float>& points) const {
  std::vector<std::uint32_t> offsets(m_islands.size() + 1, 0);
  for (std::size_t k = 0; k < m_islands.size(); ++k) {
    offsets[k + 1] = offsets[k] + static_cast<std::uint32_t>(m_islands[k].points.size());
  }
  // Every element is written below: a count like the last one's fills
  // nothing first.
  points.Resize(offsets.back());
  float* out = points.Data();
  const auto count = static_cast<std::int64_t>(m_islands.size());
#pragma omp parallel for schedule(static) if (count >= kParallelIslands)
  for (std::int64_t k = 0; k < count; ++k) {
    const std::vector<float>& lines = m_islands[static_cast<std::size_t>(k)].points;
    std::copy(lines.begin(), lines.end(), out + offsets[static_cast<std::size_t>(k)]);
  }
}
