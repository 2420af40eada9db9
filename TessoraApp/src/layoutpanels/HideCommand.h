#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "feature/FeatureIds.h"
#include "value/primtypes.h"

// Issues the hide command, echoed and alone (no combination), with the hide
// task's parameters from their defaults, "PrimType" the kind's name, each of
// the options true ("Hide", "Isolate", "Show", "UseAll", "Deselect") and,
// when given, "UseList" the ids (an empty list is sent too: an isolate of
// nothing hides everything). GUI thread.
void IssueHideCommand(NTZR::PRIMTYPES kind, std::initializer_list<const char*> options,
                      const std::optional<std::vector<std::uint32_t>>& ids = std::nullopt);
