#pragma once

#include <filesystem>
#include <string>

#include "engine/ctask.h"
#include "value/ctaskparams.h"
#include "value/cref.h"

namespace NTZR {

class CMultiMeshUV;
class CVal;

// The UV layout as an Encapsulated PostScript page: polygon edges and/or
// island borders scaled from UV space (or from a crop box) to a page of
// SizeX x SizeY units, with a black frame around the page.
//
// params is a complete PostScript export parameter table (the schema of
// CTaskPSExport::CParams): "FilePath", "Flags" (1 island borders, 2 polygon
// edges, 4 crop to "CropBox", 8 write nothing when nothing lies inside),
// "CropBox", "SizeX", "SizeY", "WidthInside", "ColFrontier". Reads the mesh
// only. Runs on the worker thread.
namespace NPostScriptExport {

// What BuildText made of the layout.
enum class EBuild {
  Text,           // text holds the page
  NothingInside,  // flag 8 and no drawn point strictly inside the page
  FlatCropBox,    // flag 4 with a crop box of no width or no height
};

// Builds the EPS text of mesh's layout into text. The bounding box is given
// in whole units (enclosing the page) and, exactly, as the
// %%HiResBoundingBox. Numbers are written in the "C" conventions with six
// significant digits, never depending on the process locale.
EBuild BuildText(const CMultiMeshUV& mesh, const CVal& params, std::string& text);

// The whole export: builds the text and writes it to "FilePath" through a
// temporary file that replaces it only when complete. Returns the task's
// result: a value of type none on success and when nothing was to be
// written, or a table with "Error.Msg" and "Error.Code" 0 when the file
// could not be written ("Failed to open file for writing, please check
// access rights.") or the crop box is flat.
CRef Export(const CMultiMeshUV& mesh, const CVal& params);

}  // namespace NPostScriptExport

// The PostScript layout export: draws the UV layout of the document as an
// EPS file. Not undoable; the document is left as it is. Defined with the
// layout writer (io/postscriptexport.cpp).
class CTaskPSExport : public CTask {
 public:
  class CParams;

  // "Params" is the given table over the defaults; a null handle gives the
  // defaults. Throws the schema's errors for unknown or mistyped entries.
  explicit CTaskPSExport(CRef given);
  CTaskPSExport(const CTaskPSExport& other);
  ~CTaskPSExport() override;

  CVal* Clone() const override;
  // Writes the layout; failures become the result's "Error" entry.
  void Do(CTessora& lib) override;

  const CVal& GetParams() const;
};

// Parameters of the PostScript layout export; every entry has a default.
class CTaskPSExport::CParams : public CTaskParams<CTaskPSExport::CParams> {
 public:
  using CTaskParams::CTaskParams;

  static constexpr char kFilePath[] = "FilePath";
  static constexpr char kFlags[] = "Flags";
  static constexpr char kCropBox[] = "CropBox";
  static constexpr char kSizeX[] = "SizeX";
  static constexpr char kSizeY[] = "SizeY";
  static constexpr char kOffset[] = "Offset";
  static constexpr char kWidthInside[] = "WidthInside";
  static constexpr char kColFrontier[] = "ColFrontier";

  // The PostScript export schema in its fixed order, newly built on every call.
  static CRef BuildDefaults();
};

}  // namespace NTZR
