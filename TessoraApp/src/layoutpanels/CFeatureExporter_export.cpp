// The layout export driver: which exports, their file names, the overwrite
// questions, the cropping-box text file and the requests of the export
// tasks.
#include <filesystem>
#include <locale>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <wx/defs.h>

#include "engine/ioparams.h"
#include "feature/FeatureIds.h"
#include "io/atomicfilewriter.h"
#include "io/layoutunits.h"
#include "io/postscriptexport.h"
#include "layoutpanels/CFeatureExporter.h"
#include "mesh/cmultimeshuv.h"
#include "mesh/csubmeshgroup.h"
#include "panellogic/TileBox.h"
#include "shell/CApp.h"
#include "shell/CAppPrefs.h"
#include "value/cbox3d.h"
#include "value/ctable.h"
#include "value/ntools.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;
using NTZR::NewVal;

// The PostScript flags: island borders, all polygon edges, the crop box
// mapped onto the page, no file when nothing drawn lies inside.
constexpr int kPSBorders = 1;
constexpr int kPSEdges = 2;
constexpr int kPSCropToBox = 4;
constexpr int kPSSkipEmpty = 8;
constexpr double kPointsPerInch = 72.0;
constexpr double kMillimetresPerInch = 25.4;

constexpr const char* kNoPatternText =
    "The exported files are named after the loaded mesh or a custom file path: load a mesh or "
    "enable and fill in the custom file path first.";

NTZR::CVal& Prefs() { return GetHostApp().GetPrefs(); }
bool PrefOn(const char* key) { return Prefs().GetBoolByPath(std::string("Stamper.") + key); }
int PrefInt(const char* key) { return Prefs().GetIntByPath(std::string("Stamper.") + key); }
double PrefDouble(const char* key) {
  return Prefs().GetDoubleByPath(std::string("Stamper.") + key);
}

NTZR::CBox2D ToBox2D(const NTZR::CBox3D& box) {
  NTZR::CBox2D flat;
  flat.Set(box.GetXMin(), box.GetXMax(), box.GetYMin(), box.GetYMax());
  return flat;
}

std::string FileNameOf(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// Whatever the entry is (a file, a folder, a dangling link).
bool ExistsAsAnyEntry(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// The path as the tasks receive it: whole, in the system's own form.
std::string FullPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path, error);
  return error ? path : full.lexically_normal().string();
}

// A length of the image in PostScript points: pixels count one point each
// (a print at 72 px/in), millimetres and inches at their printed size. A
// unit that is none of these passes the length unchanged.
double ToPoints(double length, int unit) {
  switch (unit) {
    case NTZR::NLayoutUnits::kMillimetres:
      return length * kPointsPerInch / kMillimetresPerInch;
    case NTZR::NLayoutUnits::kInches:
      return length * kPointsPerInch;
    default:
      return length;
  }
}

// A tile of the layout and its square in UV space.
struct STile {
  int u = 0;
  int v = 0;
  NTZR::CBox2D box;
};

// The tiles in tree order, each group before its children; only the
// selected ones when selectedOnly.
std::vector<STile> CollectTiles(bool selectedOnly) {
  std::vector<STile> tiles;
  NTZR::CMultiMeshUV& mesh = GetHostApp().GetLib().GetMesh();
  if (!mesh.Exists("RootGroup")) return tiles;
  NTZR::CSubMeshGroup::ForEachGroupWithPath(
      mesh.Get("RootGroup"), -1,
      [&](CRef group, const std::string&) {
        if (group->GetBoolByPath("IsRoot") || !group->GetBoolByPath("IsTile")) return;
        if (selectedOnly && !NTZR::IsTopoStableSelected(*group)) return;
        tiles.push_back({group->GetIntByPath("TopoStable.U"), group->GetIntByPath("TopoStable.V"),
                         ToBox2D(group->GetBox3dByPath("TopoStable.Box"))});
      },
      "RootGroup", true);
  return tiles;
}

// Whether some tile of the tree is selected.
bool HasSelectedTile() {
  NTZR::CMultiMeshUV& mesh = GetHostApp().GetLib().GetMesh();
  if (!mesh.Exists("RootGroup")) return false;
  bool selected = false;
  NTZR::CSubMeshGroup::ForEachGroup(mesh.Get("RootGroup"), -1, [&](CRef group) {
    selected = selected || (group->GetBoolByPath("IsTile") && NTZR::IsTopoStableSelected(*group));
  });
  return selected;
}

void AddNumberLine(std::ostringstream& text, const char* label, double value) {
  text << label << value << "\n";
}

}  // namespace

std::string CFeatureExporter::GetTileSuffix(int u, int v, const std::string& convention) {
  if (convention == "_U_V") return "._U" + std::to_string(u + 1) + "_V" + std::to_string(v + 1);
  if (convention == "_u_v") return "._u" + std::to_string(u) + "_v" + std::to_string(v);
  return "." + NTZR::GetUDIMTileText(u, v, 10);
}

std::string CFeatureExporter::MakeCroppingBoxText(const NTZR::CBox2D& box) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  const double uSize = box.GetXMax() - box.GetXMin();
  const double vSize = box.GetYMax() - box.GetYMin();
  AddNumberLine(text, "UMin ", box.GetXMin());
  AddNumberLine(text, "UMax ", box.GetXMax());
  AddNumberLine(text, "VMin ", box.GetYMin());
  AddNumberLine(text, "VMax ", box.GetYMax());
  AddNumberLine(text, "UDim ", uSize);
  AddNumberLine(text, "VDim ", vSize);
  AddNumberLine(text, "Scal U ", 1.0 / uSize);
  AddNumberLine(text, "Scal V ", 1.0 / vSize);
  AddNumberLine(text, "Tran U ", -(box.GetXMin() / uSize));
  AddNumberLine(text, "Tran V ", -(box.GetYMin() / vSize));
  return text.str();
}

bool CFeatureExporter::ConfirmOverwrite(const std::string& fileName) {
  if (!ExistsAsAnyEntry(fileName)) return true;
  CApp& app = GetHostApp();
  const std::string name = FileNameOf(fileName);
  const int answer = app.AskQuestion(
      wxString::FromUTF8("The file " + name +
                         " already exists, would you like to overwrite all exported files ?"),
      "Overwrite Confirmation", wxYES_NO | wxCANCEL | wxICON_WARNING | wxCENTRE);
  if (answer != wxYES) return false;
  // The exports replace a file through a new file in its folder: what
  // stops them is a folder of that name, a read-only file or a folder that
  // takes no new file. Asked without opening the file.
  if (!NTZR::CAtomicFileWriter::CanReplace(fileName)) {
    app.ShowMessage(wxString::FromUTF8("The action can't be completed because the file is open in "
                                       "another program or you don't have permission to "
                                       "overwrite it\n\n Please close the file " +
                                       name + " and try again"),
                    "File in use", wxOK | wxICON_ERROR | wxCENTRE);
    return false;
  }
  return true;
}

void CFeatureExporter::ExportAllEnabledFiles() {
  QueueEnabledExports();
  GetHostApp().PostPendingCombo(0);
}

void CFeatureExporter::QueueEnabledExports() {
  const bool croppedObj = PrefOn("ExportCroppedObj");
  const bool uvIn3D = PrefOn("ExportUVin3DObj");
  const bool boxText = PrefOn("ExportCroppingBoxInfotext");
  const bool postScript = PrefOn("ExportPS");
  const bool tiff = PrefOn("ExportTiff");
  if (!croppedObj && !uvIn3D && !boxText && !postScript && !tiff) return;
  CApp& app = GetHostApp();
  // Without a pattern every file would be a bare suffix (".exported.obj")
  // in whatever folder the program runs in.
  if (app.GetStringByPath("Vars.Stamper.FilePath").empty()) {
    app.ShowMessage(kNoPatternText, "Exporter", wxOK | wxICON_INFORMATION | wxCENTRE);
    return;
  }
  const NTZR::CBox2D layout = ToBox2D(GetTileBox(false));

  if (croppedObj) {
    const std::string name = GetStringByPath("CroppedObjFilePath");
    if (ConfirmOverwrite(name)) {
      NTZR::CTaskExportParams params(CVal::FLAG_ADD_DEFAULT);
      params.Add("File.Path", NewVal(name));
      params.Add("File.UVWProps", NewVal(true));
      if (PrefOn("NormalizeExported")) params.Add("ReframeBox", NewVal(layout));
      app.RunCommand(TZRID_CMD_SAVE, params, true);
    }
  }
  if (uvIn3D) {
    const std::string name = GetStringByPath("UVin3DOBJFilePath");
    if (ConfirmOverwrite(name)) {
      NTZR::CTaskExportParams params(CVal::FLAG_ADD_DEFAULT);
      params.Add("File.Path", NewVal(name));
      params.Add("File.UVWInXYZ", NTZR::NewValOfType(CVal::TYPE_TABLE));
      params.Add("File.UVWProps", NewVal(true));
      if (PrefOn("NormalizeUVIn3D")) params.Add("ReframeBox", NewVal(layout));
      if (PrefOn("ExportUVin3DObjAddsQuad")) {
        params.Add("File.UVWInXYZ.CroppingBox", NewVal(layout));
      }
      app.RunCommand(TZRID_CMD_SAVE, params, true);
    }
  }
  if (boxText) WriteCroppingBoxFile(layout);
  if (!postScript && !tiff) return;

  // One check of the image size for both kinds: the PostScript task would
  // write a page of any size. An unknown resolution unit is left to the
  // raster task, which names it.
  double widthPixels = 0.0, heightPixels = 0.0;
  const int resolutionUnit = PrefInt("PrintResolutionUnit");
  const SImageSize size = GetImageSize();
  if (resolutionUnit >= 0 && resolutionUnit <= 2 &&
      !NTZR::GetImagePixels(PrefInt("WidthHeightUnit"), resolutionUnit,
                            PrefDouble("PrintResolution"), size.width, size.height, widthPixels,
                            heightPixels)) {
    app.ShowMessage(NTZR::kImageSizeMessage, "Exporter", wxOK | wxICON_ERROR | wxCENTRE);
    return;
  }
  if (postScript) QueueImages(true);
  if (tiff) QueueImages(false);
}

void CFeatureExporter::WriteCroppingBoxFile(const NTZR::CBox2D& box) {
  const std::string name = GetStringByPath("TextBoxFilePath");
  if (!ConfirmOverwrite(name)) return;
  NTZR::CAtomicFileWriter file(name);
  if (file.Open() && file.Write(MakeCroppingBoxText(box)) && file.Commit()) return;
  GetHostApp().ShowMessage(wxString::FromUTF8(file.DescribeProblem()), "Exporter",
                           wxOK | wxICON_ERROR | wxCENTRE);
}

void CFeatureExporter::QueueImages(bool postScript) {
  CApp& app = GetHostApp();
  const bool nonEmptyTiles = app.GetIntByPath("Vars.Stamper.BoxMode") == 0;
  const bool selectedOnly = !nonEmptyTiles && HasSelectedTile();
  const std::string pattern = app.GetStringByPath("Vars.Stamper.FilePath");
  const std::string convention = Prefs().GetStringByPath("Viewport.TileIDDisplay");
  const int sizeUnit = PrefInt("WidthHeightUnit");
  const SImageSize size = GetImageSize();

  CRef base;
  if (postScript) {
    base = CRef(new NTZR::CTaskPSExport::CParams(CVal::FLAG_ADD_DEFAULT));
    const int flags = (PrefOn("ExportPSFrontiersOnly") ? kPSBorders : kPSEdges) + kPSCropToBox +
                      (nonEmptyTiles ? kPSSkipEmpty : 0);
    base->Add("Flags", NewVal(flags));
    base->Add("SizeX", NewVal(ToPoints(size.width, sizeUnit)));
    base->Add("SizeY", NewVal(ToPoints(size.height, sizeUnit)));
  } else {
    base = CRef(new NTZR::CTaskRasterExportParams(CVal::FLAG_ADD_DEFAULT));
    if (PrefOn("ExportTiffFrontiersOnly")) base->Enable("FrontierOnly");
    if (PrefOn("LZWOn")) base->Enable("LZW");
    if (nonEmptyTiles) base->Enable("NoExportIfEmpty");
    base->Add("Width", NewVal(size.width));
    base->Add("Height", NewVal(size.height));
    base->Add("WidthHeightUnit", NewVal(NTZR::LengthUnitToText(sizeUnit)));
    base->Add("PrintResolution", NewVal(PrefDouble("PrintResolution")));
    base->Add("PrintResolutionUnit",
              NewVal(NTZR::PrintResolutionUnitToText(PrefInt("PrintResolutionUnit"))));
  }

  // Keyed by the tile's suffix without its dots, in tile order.
  CVal requests(CVal::TYPE_TABLE);
  std::string conflict;
  for (const STile& tile : CollectTiles(selectedOnly)) {
    const std::string suffix = GetTileSuffix(tile.u, tile.v, convention);
    const std::string name = pattern + suffix + (postScript ? ".ps" : ".tiff");
    CRef params(base->Clone());
    params->Add("FilePath", NewVal(FullPath(name)));
    params->Add(postScript ? "CropBox" : "CroppingBox", NewVal(tile.box));
    std::string key = suffix;
    std::erase(key, '.');
    requests.Add(key, params);
    if (conflict.empty() && ExistsAsAnyEntry(name)) conflict = name;
  }
  // One question for all the tiles of the kind, naming the first file that
  // exists.
  if (!conflict.empty() && !ConfirmOverwrite(conflict)) return;
  const int command = postScript ? TZRID_CMD_PS_EXPORT : TZRID_CMD_RASTER_EXPORT;
  const NTZR::CTable& table = requests.GetTableNoRefresh();
  for (std::size_t i = 0; i < table.Size(); ++i) app.RunCommand(command, *table.At(i), true);
}
