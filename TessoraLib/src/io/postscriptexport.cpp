/*
 * Draws the UV layout of a mesh as an EPS page in a string and writes that string to disk in one
 * go. BuildText does all the drawing without touching a file; Export runs it, turns its outcome
 * into a result value and opens the writer only when there is a page to save. Each layout point
 * takes the same path: SPageMap::Unit brings it to the unit square, SPageMap::Put scales it to the
 * page. The task keeps its parameters in a node, and its Do stores what Export returns.
 */
#include "io/postscriptexport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "engine/ctessora.h"
#include "io/atomicfilewriter.h"
#include "mesh/cedgeuv.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/cpolyuv.h"
#include "mesh/cvertexuv.h"
#include "value/cbox2d.h"
#include "value/cval.h"
#include "value/cvector3.h"

namespace NTZR::NPostScriptExport {

namespace {

// Bits of "Flags", tested one by one, so they add up: 3 draws borders and polygon edges, 12 crops
// and gives up on an empty picture.
constexpr int kFlagBorders = 1;
constexpr int kFlagPolygons = 2;
constexpr int kFlagCrop = 4;
constexpr int kFlagSkipEmpty = 8;

// A number as a stream writes it by default: "%g", six significant digits.
void PutNumber(std::string& text, double value) {
  char buffer[32];
  // to_chars ignores the locale, so the decimal sign is a point, as PostScript needs. Six digits
  // with sign and exponent, such as -1.23457e-308, fit the buffer easily, hence no error check.
  const std::to_chars_result end =
      std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 6);
  text.append(buffer, end.ptr);
}

void PutNumber(std::string& text, float value) { PutNumber(text, static_cast<double>(value)); }

void PutInteger(std::string& text, double value) {
  char buffer[32];
  // The cast cuts towards zero, so callers round first: -0.5 has to arrive as -1 from floor, or it
  // would become 0. The value must fit a long long.
  const std::to_chars_result end =
      std::to_chars(buffer, buffer + sizeof(buffer), static_cast<long long>(value));
  text.append(buffer, end.ptr);
}

// Points on the page edge do not count, and a NaN fails the comparisons and counts as outside.
bool StrictlyInside(double u, double v) { return u > 0.0 && u < 1.0 && v > 0.0 && v < 1.0; }

// UV space, or the crop box, onto the unit square, then onto the page.
struct SPageMap {
  // The defaults leave UV coordinates as they are, which is the case without a crop box.
  double UMin = 0.0, VMin = 0.0, UScale = 1.0, VScale = 1.0;
  double PageX = 1.0, PageY = 1.0;

  // With a crop box from 0.25 to 0.75 in x, UMin is 0.25 and UScale 2, so x = 0.375 gives u =
  // 0.25.
  void Unit(const CVector3& uvw, double& u, double& v) const {
    u = (uvw.x - UMin) * UScale;
    v = (uvw.y - VMin) * VScale;
  }
  // The command has to bring its own trailing blank, since nothing else separates it from the next
  // number.
  void Put(std::string& text, double u, double v, const char* command) const {
    PutNumber(text, u * PageX);
    text += ' ';
    PutNumber(text, v * PageY);
    text += ' ';
    text += command;
  }
};

}  // namespace

// Text is left empty on both other outcomes: the crop box is checked before the first append, and
// an empty picture clears what was built.
EBuild BuildText(const CMultiMeshUV& mesh, const CVal& params, std::string& text) {
  text.clear();
  const int flags = params.GetIntByPath("Flags");
  // The page size is a single-precision figure, written and applied as such.
  const float sizeX = static_cast<float>(params.GetDoubleByPath("SizeX"));
  const float sizeY = static_cast<float>(params.GetDoubleByPath("SizeY"));
  const CVector3 colour = params.GetVector3dByPath("ColFrontier");
  const float lineWidth = static_cast<float>(params.GetDoubleByPath("WidthInside"));

  SPageMap map;
  map.PageX = static_cast<double>(sizeX);
  map.PageY = static_cast<double>(sizeY);
  const bool crop = (flags & kFlagCrop) != 0;
  if (crop) {
    const CBox2D box = params.GetBox2dByPath("CropBox");
    const double width = box.GetSizeX();
    const double height = box.GetSizeY();
    // A zero size would give an infinite scale, and a NaN would spread to every coordinate on the
    // page.
    if (!(std::isfinite(width) && std::isfinite(height) && width != 0.0 && height != 0.0)) {
      return EBuild::FlatCropBox;
    }
    map.UMin = box.GetXMin();
    map.VMin = box.GetYMin();
    map.UScale = 1.0 / width;
    map.VScale = 1.0 / height;
  }

  text += "%!PS-Adobe-3.0 EPSF-3.0\n";
  // Readers want whole units here; the exact page follows.
  text += "%%BoundingBox: ";
  // Taking 0 into the minimum and maximum keeps the lower left corner first even for a negative
  // size: 100.5 gives 0 to 101, -20.5 gives -21 to 0.
  PutInteger(text, std::floor(std::min(0.0, map.PageX)));
  text += ' ';
  PutInteger(text, std::floor(std::min(0.0, map.PageY)));
  text += ' ';
  PutInteger(text, std::ceil(std::max(0.0, map.PageX)));
  text += ' ';
  PutInteger(text, std::ceil(std::max(0.0, map.PageY)));
  text += "\n%%HiResBoundingBox: ";
  PutNumber(text, std::min(0.0f, sizeX));
  text += ' ';
  PutNumber(text, std::min(0.0f, sizeY));
  text += ' ';
  PutNumber(text, std::max(0.0f, sizeX));
  text += ' ';
  PutNumber(text, std::max(0.0f, sizeY));
  text += '\n';
  PutNumber(text, 0.0);
  text += ' ';
  PutNumber(text, 0.0);
  text += " translate\n";
  for (const double component : {colour.x, colour.y, colour.z}) {
    PutNumber(text, component);
    text += ' ';
  }
  text += " setrgbcolor\n";
  PutNumber(text, lineWidth);
  text += " setlinewidth\n";
  text += "[ ] 0 setdash\n";
  text += "newpath\n";

  // Without cropping the picture counts as filled from the start, so flag 8 takes effect only
  // together with flag 4.
  bool inside = !crop;
  // One line from a to b; the picture has something inside once a start
  // point falls strictly inside the page.
  const auto putLine = [&](const CVector3& a, const CVector3& b) {
    double ua, va, ub, vb;
    map.Unit(a, ua, va);
    map.Unit(b, ub, vb);
    map.Put(text, ua, va, "moveto ");
    map.Put(text, ub, vb, "lineto ");
    inside = inside || StrictlyInside(ua, va);
  };
  if ((flags & kFlagPolygons) != 0 && mesh.GetIslandsNB() > 0) {
    const std::uint32_t vertices = mesh.GetVertsNB();
    for (std::uint32_t p = 0; p < mesh.GetPolysNB(); ++p) {
      const CPolyUV& polygon = mesh.GetPoly(p);
      const std::uint32_t corners = polygon.GetEdgesNB();
      bool closed = corners > 0;
      // The first vertex id out of range ends this check and drops the whole polygon, so no
      // partial outline is drawn.
      for (std::uint32_t j = 0; j < corners && closed; ++j)
        closed = polygon.GetVertID(j) < vertices;
      if (!closed) continue;
      // Every corner starts one line, so each is tested for lying inside.
      for (std::uint32_t j = 0; j < corners; ++j) {
        // Each edge runs from the next corner back to this one, and the modulo closes the outline:
        // a triangle gives 1 to 0, 2 to 1, 0 to 2. An edge shared by two polygons is drawn for
        // both.
        putLine(mesh.GetVert(polygon.GetVertID((j + 1) % corners)).GetUVW(),
                mesh.GetVert(polygon.GetVertID(j)).GetUVW());
      }
    }
  }
  if ((flags & kFlagBorders) != 0) {
    for (std::uint32_t e = 0; e < mesh.GetEdgesNB(); ++e) {
      const CEdgeUV& edge = mesh.GetEdge(e);
      // One bit of the mask is enough to make the edge a border.
      if ((edge.GetProperties() & CEdgeUV::FRONTIER_MASK) == 0) continue;
      putLine(mesh.GetVert(edge.GetVertID(0)).GetUVW(), mesh.GetVert(edge.GetVertID(1)).GetUVW());
    }
  }
  // The lines so far form a single path, painted here at once with one colour and width.
  text += "stroke\n";
  if ((flags & kFlagSkipEmpty) != 0 && !inside) {
    text.clear();
    return EBuild::NothingInside;
  }

  // The frame needs its own path, because colour and width apply when a path is stroked. Coming
  // later, it paints over the layout.
  text += "0 0 0 setrgbcolor\n";
  text += "0.5 setlinewidth\n";
  text += "[ ] 0 setdash\n";
  text += "newpath\n";
  text += "0  0  moveto\n";
  PutNumber(text, sizeX);
  text += "  0  lineto\n";
  PutNumber(text, sizeX);
  text += ' ';
  PutNumber(text, sizeY);
  text += "  lineto\n";
  text += "0 ";
  PutNumber(text, sizeY);
  text += " lineto\n";
  text += "closepath\n";
  text += "stroke\n";
  text += "showpage\n";
  return EBuild::Text;
}

CRef Export(const CMultiMeshUV& mesh, const CVal& params) {
  const auto error = [](const char* message) {
    CRef result = NewValOfType(CVal::TYPE_TABLE, CVal::FLAG_NONE);
    result->Add("Error.Msg", NewVal(message));
    result->Add("Error.Code", NewVal(0));
    return result;
  };
  std::string text;
  // Both early returns come before the writer exists, so a file already at the path stays as it
  // is.
  switch (BuildText(mesh, params, text)) {
    case EBuild::NothingInside:
      return NewValOfType(CVal::TYPE_NONE, CVal::FLAG_NONE);
    case EBuild::FlatCropBox:
      return error("The crop box has no width or no height.");
    case EBuild::Text:
      break;
  }
  CAtomicFileWriter file(std::filesystem::path(params.GetStringByPath("FilePath")));
  // Commit is reached only after the whole text was written.
  if (!file.Open() || !file.Write(text) || !file.Commit()) {
    return error("Failed to open file for writing, please check access rights.");
  }
  return NewValOfType(CVal::TYPE_NONE, CVal::FLAG_NONE);
}

}  // namespace NTZR::NPostScriptExport

namespace NTZR {

namespace {
constexpr char kParams[] = "Params";
}  // namespace

CTaskPSExport::CTaskPSExport(CRef given) : CTask(0, "Postscript Export", false) {
  // Stands in for a null handle and lives until the constructor ends, so the reference handed to
  // CParams stays valid.
  const CRef empty = NewValOfType(CVal::TYPE_TABLE, CVal::FLAG_NONE);
  Add(kParams, CRef(new CTaskPSExport::CParams(given ? *given : *empty)));
}

CTaskPSExport::CTaskPSExport(const CTaskPSExport& other) : CTask(other) {}

CTaskPSExport::~CTaskPSExport() = default;

CVal* CTaskPSExport::Clone() const { return new CTaskPSExport(*this); }

// Relies on the constructor having added the node; the handle is not checked.
const CVal& CTaskPSExport::GetParams() const { return *GetNode(kParams); }

void CTaskPSExport::Do(CTessora& lib) {
  CTask::Do(lib);
  SetResult(NPostScriptExport::Export(lib.GetMesh(), GetParams()));
  EndUndoCapture(lib);
}

CRef CTaskPSExport::CParams::BuildDefaults() {
  CRef schema = NewValOfType(CVal::TYPE_TABLE, CVal::FLAG_NONE);
  CVal& table = *schema;
  table.Add(kFilePath, NewVal(std::string(), CVal::FLAG_ADD_DEFAULT));
  // Borders and polygon edges, uncropped: "CropBox" has no effect until 4 is added.
  table.Add(kFlags, NewVal(3, CVal::FLAG_ADD_DEFAULT));
  table.Add(kCropBox, NewVal(CBox2D(0.0, 1.0, 0.0, 1.0), CVal::FLAG_ADD_DEFAULT));
  table.Add(kSizeX, NewVal(100.0, CVal::FLAG_ADD_DEFAULT));
  table.Add(kSizeY, NewVal(100.0, CVal::FLAG_ADD_DEFAULT));
  table.Add(kOffset, NewVal(5.0, CVal::FLAG_ADD_DEFAULT));
  table.Add(kWidthInside, NewVal(1.0, CVal::FLAG_ADD_DEFAULT));
  table.Add(kColFrontier, NewVal(CVector3(0.5, 0.5, 0.5), CVal::FLAG_ADD_DEFAULT));
  return schema;
}

}  // namespace NTZR
