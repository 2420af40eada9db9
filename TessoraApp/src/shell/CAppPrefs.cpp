/*
 * Builds the default settings table, merges a preferences file over it and keeps the list of
 * recent files. The constructor fills the table through BuildDefaults, which adds the keys group
 * by group and finishes with ResetFeatureDefaults. Read then works on such a filled table, because
 * the nodes already there decide which file values are kept and what type they take. The marker in
 * "ZSentinel" ties the two together: BuildDefaults stores it, and Read empties it and expects the
 * file to bring it back.
 */
#include "shell/CAppPrefs.h"

#include <exception>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "shell/CMouseBindingTable.h"
#include "value/cvector3.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;
using NTZR::NewVal;

// Merge of a file over the live preferences: the file's values go into the
// preferences' own nodes (converted to their types), keys only in the
// preferences stay, keys only in the file are dropped.
constexpr std::uint32_t kMergeFileIntoPrefs = 0xA012;

CRef EmptyTable() { return NTZR::NewValOfType(CVal::TYPE_TABLE); }

// The literal passed to NewVal fixes the type of the preference, and Read converts file values to
// that type. "Optimize.Mix" is 1.0 and so takes fractions, while "Optimize.Iterations" is 1 and is
// an integer; writing 10 for 10.0 in a grid step would change what a file can store there.
void AddInteractiveOptions(CVal& prefs) {
  prefs.Add("UnfoldIte", NewVal(1));
  prefs.Add("Optimize.Iterations", NewVal(1));
  prefs.Add("Optimize.Mix", NewVal(1.0));
  prefs.Add("Optimize.AngleDistanceMix", NewVal(1.0));
  prefs.Add("Grid.SnapOn", NewVal(false));
  prefs.Add("Grid.Visible", NewVal(true));
  prefs.Add("Grid.SubdivU", NewVal(10.0));
  prefs.Add("Grid.SubdivV", NewVal(10.0));
  prefs.Add("Deform.RestartModeOn", NewVal(false));
  prefs.Add("Deform.IterationsNB", NewVal(1));
  prefs.Add("Deform.RealTimeOn", NewVal(false));
  prefs.Add("AutoPinOn", NewVal(false));
  prefs.Add("PackOptions.__Recursive", NewVal(false));
  prefs.Add("PackOptions.__BestFit", NewVal(true));
  prefs.Add("PackOptions.__ScalingMode", NewVal(2));
  prefs.Add("PackOptions.MapResolution", NewVal(1024));
  prefs.Add("Viewport.InteractiveDisplayLevel", NewVal(0));
  prefs.Add("Viewport.DisplayFPS", NewVal(false));
  prefs.Add("Viewport.FarPlane", NewVal(10.0));
  prefs.Add("Viewport.NearPlane", NewVal(0.01));
  prefs.Add("Viewport.TrackBallMode", NewVal(false));
  prefs.Add("Viewport.AntialiasMode", NewVal(2));
  prefs.Add("Viewport.TileIDDisplay", NewVal("_U_V"));
  prefs.Add("RoomSpace", NewVal(0.0));
}

// Limits and the switches that enable them are separate keys, so a limit keeps its number while
// its switch is off: "EdgeLoopMaxAngle" holds 180.0 although "EdgeLoopMaxAngleEnable" starts
// false.
void AddSelectionOptions(CVal& prefs) {
  prefs.Add("PolygonMagicWand.Enable", NewVal(false));
  prefs.Add("PolygonMagicWand.MaxAbsoluteAngle", NewVal(20.0));
  prefs.Add("PolygonMagicWand.MaxRelativeAngle", NewVal(10.0));
  prefs.Add("PolygonMagicWand.MaxAbsoluteAngleEnable", NewVal(false));
  prefs.Add("PolygonMagicWand.MaxRelativeAngleEnable", NewVal(false));
  prefs.Add("PolygonMagicWand.SmoothMix", NewVal(0.0));
  prefs.Add("PolygonMagicWand.SmoothIterations", NewVal(2));
  prefs.Add("PolygonMagicWand.MinHoleSize", NewVal(0));
  prefs.Add("Similar.AreaSimilarity", NewVal(0.99));
  prefs.Add("EdgeLoopMaxAngle", NewVal(180.0));
  prefs.Add("EdgeLoopMaxAngleEnable", NewVal(false));
  prefs.Add("EdgeLoopMaxNum", NewVal(10));
  prefs.Add("EdgeLoopMaxNumEnable", NewVal(false));
  prefs.Add("EdgeLoopGeometryBased", NewVal(true));
  prefs.Add("EdgeLoopPreview", NewVal(false));
  prefs.Add("TriangleFlipsOn", NewVal(false));
  prefs.Add("BorderIntersectionsOn", NewVal(false));
}

void AddStamper(CVal& prefs) {
  prefs.Add("Stamper.Width", NewVal(512.0));
  prefs.Add("Stamper.Height", NewVal(512.0));
  prefs.Add("Stamper.Margin", NewVal(0.0));
  prefs.Add("Stamper.PrintResolution", NewVal(72.0));
  prefs.Add("Stamper.WidthHeightUnit", NewVal(0));
  prefs.Add("Stamper.PrintResolutionUnit", NewVal(2));
  prefs.Add("Stamper.BoxMode", NewVal(0));
  prefs.Add("Stamper.RatioMode", NewVal(0));
  prefs.Add("Stamper.Input3DUVUnit", NewVal(1));
  prefs.Add("Stamper.ImposeWH", NewVal(true));
  // The rows are added in this order, which is also their order in the preferences file. The first
  // one becomes "Stamper.LZWOn".
  const struct {
    const char* key;
    bool value;
  } switches[] = {{"LZWOn", false},
                  {"ExportCroppedObj", false},
                  {"ExportUVin3DObj", false},
                  {"ExportUVin3DObjAddsQuad", false},
                  {"ExportTiff", false},
                  {"ExportTiffFrontiersOnly", false},
                  {"ExportTiffLZW", false},
                  {"ExportPS", false},
                  {"ExportPSFrontiersOnly", false},
                  {"ExportCroppedTextureImage", false},
                  {"NormalizeUVIn3D", false},
                  {"NormalizeExported", true},
                  {"ExportCroppingBoxInfotext", false},
                  {"CustomFilePathOn", false}};
  for (const auto& entry : switches) {
    prefs.Add(std::string("Stamper.") + entry.key, NewVal(entry.value));
  }
}

void AddUserInterface(CVal& prefs) {
  prefs.Add("UI.Frame.LayoutOptions.InfoBarOnTop", NewVal(false));
  prefs.Add("UI.Frame.LayoutOptions.HorizontalPanelBarOnTop", NewVal(true));
  prefs.Add("UI.Frame.LayoutOptions.EditModeBarOnLeft", NewVal(true));
  prefs.Add("UI.Frame.LayoutOptions.EditBarTwoColumns", NewVal(false));
  prefs.Add("UI.Frame.Width", NewVal(700));
  prefs.Add("UI.Frame.Height", NewVal(420));
  prefs.Add("UI.Frame.PosX", NewVal(50));
  prefs.Add("UI.Frame.PosY", NewVal(50));
  prefs.Add("UI.DisplayRealDim", NewVal(true));
  prefs.Add("UI.TexelDensity.RangeMode", NewVal(0));
  prefs.Add("UI.TexelDensity.UserMax", NewVal(1024.0));
  prefs.Add("UI.TexelDensity.UserMin", NewVal(0.0));
  prefs.Add("UI.WarningBox.Squarify", NewVal(true));
  prefs.Add("UI.WarningBox.BestFit", NewVal(true));
  prefs.Add("UI.WarningBox.ScaleTool", NewVal(true));
  // One per panel of the main frame: expanded or not.
  const struct {
    const char* panel;
    bool expanded;
  } panels[] = {{"Seams", true},
                {"UnfoldOptimize", true},
                {"PackLayout", true},
                {"Transform", true},
                {"TextureTransform", true},
                {"TileSizeOffset", true},
                {"HideShow", false},
                {"Islands", false},
                {"ColorMap", false},
                {"Grid", false},
                {"IslandProperties", false},
                {"IslandGroups", false},
                {"MultiTile", false},
                {"MultiUVSet", false},
                {"Projection", false},
                {"Select", false},
                {"Mode", true},
                {"Help", true},
                {"UseBrush", true},
                {"EdgeLoop", false},
                {"PolyMagicWand", false},
                {"RealTimeOptimize", false},
                {"Proportional", false},
                {"AutoSelect", false},
                {"AlignStraightenFlip", false},
                {"AutoSelectIslands", false},
                {"ScriptLog", false}};
  for (const auto& entry : panels) {
    prefs.Add(std::string("UI.Display.") + entry.panel, NewVal(entry.expanded));
  }
}

}  // namespace

CAppPrefs::CAppPrefs() : NTZR::CVal(TYPE_TABLE) { BuildDefaults(); }

// Replaces the content only; the override exists so that assigning a plain value to a CAppPrefs
// yields a CAppPrefs reference.
CAppPrefs& CAppPrefs::operator=(const NTZR::CVal& other) {
  NTZR::CVal::operator=(other);
  return *this;
}

NTZR::CVal* CAppPrefs::Clone() const {
  // The copy constructor would keep this value's parent, a table that does
  // not hold the clone; the base clone drops it.
  const std::unique_ptr<NTZR::CVal> parentless(NTZR::CVal::Clone());
  // The tagged constructor copies from the parentless base value and gives the result the
  // CAppPrefs class, which the dynamic_cast in Read depends on. The caller owns the returned
  // object, and the intermediate clone is deleted on return.
  return new CAppPrefs(*parentless, CopyTag{});
}

// Does not clear the table first, so a repeated call resets the values of declared keys without
// moving them. A new key belongs before "ZSentinel", since the position of its Add call sets its
// place in a new table.
void CAppPrefs::BuildDefaults() {
  Add("RecentListOpen3D", NewVal(false));
  Add("FileSuffix", NewVal(std::string()));
  Add("UndoHistorySize", NewVal(30));
  Add("RecentPaths", NewVal(std::vector<std::string>(kRecentPathCount)));
  Add("LastLoadedFile", NewVal(std::string()));
  Add("MousePresetMode", NewVal(0));
  // A new binding table holds the first preset, as the application's does
  // until the preferences are read; the reset command stores the live one.
  Add("CustomMousePreset", CMouseBindingTable().ToTable());
  Add("Hotkeys", EmptyTable());
  AddInteractiveOptions(*this);
  AddSelectionOptions(*this);
  Add("RemoteControlFilePath", NewVal(std::string()));
  Add("RemoteControlFileMonitoringOn", NewVal(false));
  Add("RemoteControlFileMonitoringImmediateOn", NewVal(false));
  Add("RectangleCrossingOn", NewVal(false));
  AddStamper(*this);
  AddUserInterface(*this);
  Add("File.FBX.Version", NewVal(std::string()));
  Add("File.FBX.RecycleUVSets", NewVal(true));
  Add("3Dize.Rescale", NewVal(false));
  Add("Load3D.RescaleUV", NewVal(false));
  Add("Texture.TileRatioMode", NewVal("1:1"));
  Add("Texture.Tiling", NewVal(NTZR::CVector3(10, 10, 1)));
  Add("SetFeaturesDefaultsAtNextLoad", NewVal(false));
  Add("ZSentinel", NewVal(kValidityMarker));
  // Runs after the Add calls because it writes through references to nodes that those calls
  // create.
  ResetFeatureDefaults();
}

// Each value here equals the one BuildDefaults adds for the same key, so on a new table the call
// changes nothing. Change a default in both places: this one wins in BuildDefaults, and it alone
// applies when Read honours a reset request.
void CAppPrefs::ResetFeatureDefaults() {
  GetStringRefByPath("Viewport.TileIDDisplay") = "_U_V";
  GetBoolRefByPath("PackOptions.__BestFit") = true;
  GetBoolRefByPath("Stamper.ImposeWH") = true;
  GetBoolRefByPath("UI.DisplayRealDim") = true;
  GetBoolRefByPath("UI.WarningBox.Squarify") = true;
  GetBoolRefByPath("UI.WarningBox.BestFit") = true;
  GetBoolRefByPath("UI.WarningBox.ScaleTool") = true;
  GetBoolRefByPath("UI.Display.TileSizeOffset") = true;
  GetBoolRefByPath("3Dize.Rescale") = false;
  GetBoolRefByPath("Load3D.RescaleUV") = false;
  GetBoolRefByPath("EdgeLoopGeometryBased") = true;
}

bool CAppPrefs::Read(const NTZR::CRef& prefs, std::istream& stream) {
  try {
    // Emptied first because the merge keeps preferences that the file lacks. Otherwise the marker
    // from BuildDefaults would survive a file without "ZSentinel", and the comparison at the end
    // would accept it.
    prefs->GetStringRefByPath("ZSentinel").clear();
    // The whole text is parsed before the merge starts, so a parse failure leaves prefs unchanged
    // apart from the emptied marker.
    const CRef file = CVal::ReadTyped(stream, nullptr);
    CVal::Merge(prefs, file, kMergeFileIntoPrefs, "Prefs", "Prefs");
    // Whatever the file held: these start every run in the same state. The
    // immediate run of the remote-control file is a one-shot request of the
    // command line or the script panel; read back from a file it would run
    // the watched script at the first tick with no user action.
    prefs->GetBoolRefByPath("UI.DisplayRealDim") = true;
    prefs->GetBoolRefByPath("3Dize.Rescale") = false;
    prefs->GetBoolRefByPath("Load3D.RescaleUV") = false;
    prefs->GetBoolRefByPath("RemoteControlFileMonitoringImmediateOn") = false;
    // Checked after the merge so that a request stored in the file counts.
    if (prefs->IsEnabled("SetFeaturesDefaultsAtNextLoad")) {
      // The reference cast throws std::bad_cast if prefs holds another class, and the handler
      // below turns that into false.
      dynamic_cast<CAppPrefs&>(*prefs).ResetFeatureDefaults();
      // Taken back once carried out; left true, it would be saved with the preferences and reset
      // the features at the next load too.
      prefs->Add("SetFeaturesDefaultsAtNextLoad", NewVal(false));
    }
    // A file that parses and merges without error but lacks the marker still gives false, with its
    // values already merged.
    return prefs->GetStringByPath("ZSentinel") == kValidityMarker;
  } catch (...) {
    // Any failure (an unknown type name, a value that does not convert, a
    // text cut short, no memory for a crafted array) makes the file invalid.
    return false;
  }
}

void CAppPrefs::AddRecentPath(const wxString& path) {
  // Paths are stored as UTF-8, the encoding of our files and of the
  // platform's file names.
  const std::string stored = path.utf8_string();
  std::vector<std::string>& recent = GetStringsRefByPath("RecentPaths");
  // The comparison is by exact bytes, so two spellings of one file count as two entries. Unused
  // slots are empty strings, so an empty path matches one of them and adds nothing.
  for (const std::string& entry : recent) {
    if (entry == stored) return;
  }
  // Resizing first brings a list of any length to eight entries, so pop_back never meets an empty
  // vector. A full list a to h given x then loses h and becomes x, a to g; a list of three is
  // padded with empty strings and ends with eight as well.
  recent.resize(kRecentPathCount);
  recent.pop_back();
  recent.insert(recent.begin(), stored);
}
