#include "layoutpanels/CFeatureLayout.h"

#include <string>
#include <vector>

#include "layoutpanels/PackSelection.h"

namespace {

// The value a table's entry contributes to the common value.
NTZR::CRef TakeValue(const NTZR::CRef& entry, const NTZR::CVal& marker) {
  // Check boxes bound to int fields show their state as 1 or 0.
  if (marker.GetType() == NTZR::CVal::TYPE_INT && entry->GetType() == NTZR::CVal::TYPE_BOOL) {
    return NTZR::NewVal(entry->GetBool() ? 1 : 0);
  }
  return entry;
}

}  // namespace

NTZR::CRef CFeatureLayout::GetCommonValue(std::string_view key,
                                          const std::vector<NTZR::CRef>& tables,
                                          const NTZR::CRef& marker, const NTZR::CRef& fallback) {
  return GetCommonValues({{key, marker, fallback}}, tables).front();
}

std::vector<NTZR::CRef> CFeatureLayout::GetCommonValues(const std::vector<SCommonKey>& keys,
                                                        const std::vector<NTZR::CRef>& tables) {
  struct SCandidate {
    NTZR::CRef value;
    bool mixed = false;
    // Every table without the key makes the same comparison of the
    // fallback with the candidate: made once. Thousands of selected islands
    // lacking most keys would otherwise cost more in comparisons than in
    // lookups.
    bool fallbackMatches = false;
  };
  std::vector<SCandidate> candidates(keys.size());
  std::size_t undecided = keys.size();
  for (std::size_t t = 0; t < tables.size() && undecided > 0; ++t) {
    for (std::size_t k = 0; k < keys.size(); ++k) {
      SCandidate& candidate = candidates[k];
      if (candidate.mixed) continue;
      const NTZR::CRef* found = FindPackEntry(*tables[t], keys[k].key);
      if (found == nullptr && candidate.fallbackMatches) continue;
      NTZR::CRef value = found != nullptr ? TakeValue(*found, *keys[k].marker) : keys[k].fallback;
      if (!candidate.value) {
        candidate.value = std::move(value);
      } else if (*value != *candidate.value) {
        candidate.mixed = true;
        --undecided;
      } else if (found == nullptr) {
        candidate.fallbackMatches = true;
      }
    }
  }
  std::vector<NTZR::CRef> values;
  values.reserve(keys.size());
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const SCandidate& candidate = candidates[k];
    values.push_back(candidate.mixed   ? keys[k].marker
                     : candidate.value ? candidate.value
                                       : keys[k].fallback);
  }
  return values;
}
