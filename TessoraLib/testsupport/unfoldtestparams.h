#pragma once

// What the unfold task tests share: parameters and tasks from a few given
// entries over the defaults, and the default brush.
#include <string>
#include <utility>
#include <vector>

#include "value/cbrush.h"
#include "value/cval.h"

namespace NTZRTest {

using SEntries = std::vector<std::pair<std::string, NTZR::CRef>>;

// A table holding the given entries.
NTZR::CRef Given(const SEntries& entries);

// The unfold parameters from the defaults and the given entries.
NTZR::CRef Params(const SEntries& entries = {});

NTZR::CRef UnfoldTask(const SEntries& entries);

const NTZR::CBrush& DefaultBrush();

}  // namespace NTZRTest
