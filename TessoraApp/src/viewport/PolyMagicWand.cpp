/*
 * Holds a single process-wide function pointer that AddWandParams calls to fill a table;
 * registering null removes the builder, and later calls throw.
 */
#include "viewport/PolyMagicWand.h"

#include "value/cex.h"

namespace {

WandParamsBuilder registeredBuilder = nullptr;

}  // namespace

void SetWandParamsBuilder(WandParamsBuilder builder) { registeredBuilder = builder; }

void AddWandParams(NTZR::CVal& parameters) {
  if (registeredBuilder == nullptr) {
    throw NTZR::CEx("AddWandParams: no magic wand parameter builder is registered");
  }
  registeredBuilder(parameters);
}
