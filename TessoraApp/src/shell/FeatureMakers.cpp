/*
 * Maps ids to makers in a function-local static, constructed on first use, so registration works
 * even during static initialisation.
 */
#include "shell/FeatureMakers.h"

#include <map>
#include <utility>

namespace {

std::map<int, FeatureMaker>& Makers() {
  static std::map<int, FeatureMaker> makers;
  return makers;
}

}  // namespace

void SetFeatureMaker(int id, FeatureMaker maker) { Makers()[id] = std::move(maker); }

CFeature* MakeRegisteredFeature(int id) {
  const auto found = Makers().find(id);
  return found == Makers().end() ? nullptr : found->second();
}
