/*
 * Turns short entry lists into the inputs of unfold tests; parameters and tasks are both
 * constructed from a table that Given fills.
 */
#include "testsupport/unfoldtestparams.h"

#include "engine/unfoldparams.h"
#include "unfold/ctaskunfold.h"

namespace NTZRTest {

NTZR::CRef Given(const SEntries& entries) {
  NTZR::CRef given = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  for (const auto& [key, value] : entries) given->Add(key, value);
  return given;
}

NTZR::CRef Params(const SEntries& entries) {
  return NTZR::CRef(new NTZR::CTaskUnfoldParams(*Given(entries)));
}

NTZR::CRef UnfoldTask(const SEntries& entries) {
  return NTZR::CRef(new NTZR::CTaskUnfold(*Given(entries)));
}

const NTZR::CBrush& DefaultBrush() {
  // Built on the first call and then shared, so the returned reference stays valid between calls.
  static const NTZR::CBrush brush(1.0, 1.0, NTZR::NewValOfType(NTZR::CVal::TYPE_NONE));
  return brush;
}

}  // namespace NTZRTest
