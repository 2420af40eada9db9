#pragma once

#include <cstdint>

#include "value/ctaskparams.h"

namespace NTZR {

// Parameters of the import task (a mesh from a file, or from arrays given in
// "Data"). No entry has a default: the caller sets every key the task reads.
class CTaskImportParams : public CTaskParams<CTaskImportParams> {
 public:
  using CTaskParams::CTaskParams;
  static CRef MakeSchema();
};

// Parameters of the export task. The task completes its given value against
// MakeSchema itself, so the class is only ever built from a flag mask.
class CTaskExportParams : public CTaskParams<CTaskExportParams> {
 public:
  explicit CTaskExportParams(std::uint32_t flagMask) : CTaskParams(flagMask) {}
  static CRef MakeSchema();

 private:
  friend class CTaskParams<CTaskExportParams>;  // Clone
  CTaskExportParams(CValueCopy tag, const CVal& source) : CTaskParams(tag, source) {}
};

// Parameters of the init task, run once at start-up.
class CTaskInitParams : public CTaskParams<CTaskInitParams> {
 public:
  using CTaskParams::CTaskParams;
  static CRef MakeSchema();
};

// Parameters of the raster (TIFF) layout export.
class CTaskRasterExportParams : public CTaskParams<CTaskRasterExportParams> {
 public:
  using CTaskParams::CTaskParams;
  static CRef MakeSchema();
};

}  // namespace NTZR
