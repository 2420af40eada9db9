/*
 * Keeps the export dialog's preferences consistent with one another and shows the file names that
 * follow from them. The controls write straight into the preferences through binders;
 * OnDataChanged then reacts at the next refresh, deriving the path pattern, the names, the linked
 * width and height and the unit conversions, in that order. To tell what moved, it compares node
 * versions and the last seen units and ratio, kept in members, with the current ones. GetImageSize
 * yields either the stored size or one imposed by the tile. Commands handle just the export and
 * browse buttons.
 */
#include "layoutpanels/CFeatureExporter.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>

#include <wx/event.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>

#include "feature/CBinder.h"
#include "feature/CFeatureWidget.h"
#include "feature/CTZRChoice.h"
#include "feature/CTZRCtrlDouble.h"
#include "feature/CTZRCtrlText.h"
#include "feature/CTZRPanel.h"
#include "feature/CTZRStaticBoxSizer.h"
#include "feature/FeatureIds.h"
#include "io/layoutunits.h"
#include "panellogic/TileBox.h"
#include "shell/CApp.h"
#include "shell/CAppPrefs.h"
#include "shell/CTaskDataTreeChange.h"
#include "panellogic/PanelBinders.h"
#include "value/cbox3d.h"

namespace {

using E = CFeatureExporter;
using NTZR::CRef;
using NTZR::CVal;
using NTZR::NewVal;

constexpr int kFieldWidth = 100;
// Above 0: every unit conversion divides by the print resolution.
constexpr double kSmallestResolution = std::numeric_limits<double>::min();

// These two live under "Vars", so they are read through the application and not through Prefs().
constexpr const char* kFilePathVar = "Vars.Stamper.FilePath";
constexpr const char* kShownVar = "Vars.UI.Display.DialogExporterShown";
constexpr const char* kStamper = "Stamper.";

// The preferences of the dialog, below "Prefs.Stamper.".
std::string Stamper(const char* key) { return std::string(kStamper) + key; }
// Stamper gives a path relative to the preferences node and StamperPath the same one from the
// application's root: "Stamper.Width" against "Prefs.Stamper.Width". Calls on Prefs() take the
// first, path binders the second.
std::string StamperPath(const char* key) { return "Prefs." + Stamper(key); }

NTZR::CVal& Prefs() { return GetHostApp().GetPrefs(); }

// Rejects zero, negative numbers, infinities and NaN, so a value that passes can serve as a
// divisor. The -1 that ReadRatio returns for an unlinked size fails here too.
bool IsFinitePositive(double x) { return std::isfinite(x) && x > 0.0; }

// The preview of the tile part of the image names.
std::string TileSuffixPreview(const std::string& convention) {
  // The comparison is case-sensitive, and has to be: two of the conventions differ in nothing but
  // the case of their letters. An unknown convention gives an empty tile part, so the name goes
  // straight on to its extension.
  if (convention == "UDim") return ".<UDIM>";
  if (convention == "_U_V") return "._U#_V#";
  if (convention == "_u_v") return "._u#_v#";
  return "";
}

// What a toggle of the dialog switches, and while which preference it is
// enabled (none: always).
struct SSwitch {
  int id;
  const char* idName;
  const char* label;
  // Both this key and enabledBy are given without the "Prefs.Stamper." prefix; addSwitch puts it
  // in front.
  const char* key;
  const char* enabledBy;
  const char* help;
};

// The Width or Height field: bound to the user's preference, but showing
// the imposed size while "Impose Width&Height" is on (the field is disabled
// then, so nothing is written through it).
class CImageSizeBinder : public CBinder {
 public:
  // The base class is bound to the user's own preference, which Compute falls back on whenever the
  // size is not imposed.
  CImageSizeBinder(const char* key, bool width)
      : CBinder(StamperPath(key), CVal()), m_width(width) {}

  void Compute() override {
    if (!Prefs().GetBoolByPath(Stamper("ImposeWH"))) {
      CBinder::Compute();
      return;
    }
    const E::SImageSize size = E::GetImageSize();
    // The imposed number goes into this binder's own value and not into the preference, so the
    // user's width and height survive and come back when imposing is switched off.
    CVal::CopyData(*this, CVal(m_width ? size.width : size.height));
  }

 private:
  // True picks the width of the computed size, false the height.
  bool m_width;
};

// A read-only field showing one of the panel's file names.
struct SNameField {
  int id;
  const char* idName;
  const char* label;
  // Names an entry of the panel itself, one of those UpdateFileNames fills, and not a preference.
  const char* entry;
  const char* help;
};

}  // namespace

CFeatureExporter::CFeatureExporter(wxWindow* parent, int windowId) {
  m_longName = "Exporter";
  // The entries are created empty before the name fields below are bound to them; the first
  // refresh that runs UpdateFileNames past its stamp check gives them their text.
  for (const char* entry : {"TiffFilePath", "PsFilePath", "CroppedObjFilePath", "UVin3DOBJFilePath",
                            "TextBoxFilePath"}) {
    Add(entry, NewVal(std::string()));
  }
  const auto enabledBy = [](const char* key) { return NewPathBinder(StamperPath(key)); };
  const auto addSwitch = [&](const SSwitch& s) {
    CFeatureWidget& toggle = AddBoundToggle(s.id, s.idName, NewPathBinder(StamperPath(s.key)),
                                            s.label, "", s.help, -1, -1);
    if (s.enabledBy != nullptr) toggle.m_enableBinder = enabledBy(s.enabledBy);
  };
  const auto addNameField = [&](const SNameField& f) {
    // The constant false as enable rule keeps the field disabled for good: the name is derived, so
    // an edit would have nowhere to go.
    AddString(f.id, f.idName, CRef(new CBinder(this, f.entry, CVal(), false)), f.label, f.help)
        .m_enableBinder = NewVal(false);
  };

  addSwitch({TZRID_EXPORTER_ENABLE_PATH_FILE_CUSTOM, "TZRID_EXPORTER_ENABLE_PATH_FILE_CUSTOM",
             "Custom File Path Enabled", "CustomFilePathOn", nullptr,
             "Use a custom file path pattern instead of the loaded file's path."});
  // Editable only with a custom path, because otherwise OnDataChanged replaces the text with the
  // path of the loaded file at the next refresh. The browse button follows the same rule for the
  // same reason.
  AddString(TZRID_EXPORTER_PATH_FILE, "TZRID_EXPORTER_PATH_FILE", NewPathBinder(kFilePathVar),
            "Output File(s) Path",
            "The output file(s) path, without suffix: each export adds its own.")
      .m_enableBinder = enabledBy("CustomFilePathOn");
  AddButton(TZRID_EXPORTER_PATH_FILEBROWSE, "TZRID_EXPORTER_PATH_FILEBROWSE", "File Browser", "",
            "Shows a file selector to pick the output file name.", -1, -1)
      .m_enableBinder = enabledBy("CustomFilePathOn");
  AddBoundInteger(TZRID_EXPORTER_BOXMODE, "TZRID_EXPORTER_BOXMODE",
                  NewPathBinder("Vars.Stamper.BoxMode"), "Cropping Box Input", "", 0, 1, 0, 1);
  addSwitch({TZRID_EXPORTER_IMPOSE_WH, "TZRID_EXPORTER_IMPOSE_WH", "Impose Width&Height",
             "ImposeWH", nullptr,
             "Impose the image width and height from the layout's size in the model's units."});
  // The range 0 to 2 matches the three entries of the unit list in BuildUI, so a unit added there
  // needs a wider range here and in the other unit child that shares the list.
  AddBoundInteger(TZRID_EXPORTER_INPUT_3D_UV_UNIT, "TZRID_EXPORTER_INPUT_3D_UV_UNIT",
                  NewPathBinder(StamperPath("Input3DUVUnit")), "Model's units", "", 0, 2, 0, 2)
      .m_enableBinder = enabledBy("ImposeWH");
  AddBoundInteger(TZRID_EXPORTER_UNIT, "TZRID_EXPORTER_UNIT",
                  NewPathBinder(StamperPath("WidthHeightUnit")), "W&H Units",
                  "The unit of the image width and height.", 0, 2, 0, 2);
  // One rule serves both size fields: they are enabled while "ImposeWH" equals false, the reverse
  // of the model unit above, which matters only while the size is imposed.
  const CRef whileFree = NewReferenceBinder(StamperPath("ImposeWH"), CVal(false));
  AddRealValue(TZRID_EXPORTER_WIDTH, "TZRID_EXPORTER_WIDTH",
               CRef(new CImageSizeBinder("Width", true)), "Width", "The image width.", 0.0, DBL_MAX,
               0.0, DBL_MAX, 1.0)
      .m_enableBinder = whileFree;
  // The values are the cases of ReadRatio: 0 takes the tile's shape, 1 the user texture's, and 2
  // leaves width and height independent.
  AddBoundInteger(TZRID_EXPORTER_LINK, "TZRID_EXPORTER_LINK",
                  NewPathBinder(StamperPath("RatioMode")), "Ratio Mode",
                  "How the image width and height are linked.", 0, 2, 0, 2);
  AddRealValue(TZRID_EXPORTER_HEIGHT, "TZRID_EXPORTER_HEIGHT",
               CRef(new CImageSizeBinder("Height", false)), "Height", "The image height.", 0.0,
               DBL_MAX, 0.0, DBL_MAX, 1.0)
      .m_enableBinder = whileFree;
  AddBoundInteger(TZRID_EXPORTER_RESOLUTION_UNIT, "TZRID_EXPORTER_RESOLUTION_UNIT",
                  NewPathBinder(StamperPath("PrintResolutionUnit")), "Print Resolution Unit",
                  "The unit of the print resolution.", 0, 2, 0, 2);
  // The lower bound is the smallest positive normal double and not 0, so the field's range
  // excludes a zero divisor without cutting off any practical resolution.
  AddRealValue(TZRID_EXPORTER_RESOLUTION, "TZRID_EXPORTER_RESOLUTION",
               NewPathBinder(StamperPath("PrintResolution")), "Print Resolution",
               "The print resolution.", kSmallestResolution, DBL_MAX, kSmallestResolution, DBL_MAX,
               1.0);

  addSwitch({TZRID_EXPORTER_EXPORT_TIFF, "TZRID_EXPORTER_EXPORT_TIFF", "Export Tiff", "ExportTiff",
             nullptr, "Export the rasterised UV mesh as a TIFF file per tile."});
  addNameField({TZRID_EXPORTER_PATH_TIFF, "TZRID_EXPORTER_PATH_TIFF", "Tiff File Path",
                "TiffFilePath", "The TIFF file path."});
  addSwitch({TZRID_EXPORTER_EXPORT_TIFF_FRONTIERS_ONLY, "TZRID_EXPORTER_EXPORT_TIFF_FRONTIERS_ONLY",
             "Export Frontiers Only", "ExportTiffFrontiersOnly", "ExportTiff",
             "Only the island borders in the TIFF file."});
  addSwitch({TZRID_EXPORTER_EXPORT_TIFF_LZW, "TZRID_EXPORTER_EXPORT_TIFF_LZW", "Compress in LZW",
             "LZWOn", "ExportTiff", "Compress the TIFF file with LZW."});
  addSwitch({TZRID_EXPORTER_EXPORT_PS, "TZRID_EXPORTER_EXPORT_PS", "Export PostScript File",
             "ExportPS", nullptr, "Export the UV mesh as a PostScript file per tile."});
  addNameField({TZRID_EXPORTER_PATH_PS, "TZRID_EXPORTER_PATH_PS", "Postscript File Path",
                "PsFilePath", "The PostScript file path."});
  addSwitch({TZRID_EXPORTER_EXPORT_PS_FRONTIERS_ONLY, "TZRID_EXPORTER_EXPORT_PS_FRONTIERS_ONLY",
             "Export Frontiers Only", "ExportPSFrontiersOnly", "ExportPS",
             "Only the island borders in the PostScript file."});
  addSwitch({TZRID_EXPORTER_EXPORT_CROPPED_OBJ, "TZRID_EXPORTER_EXPORT_CROPPED_OBJ",
             "Export Cropped", "ExportCroppedObj", nullptr, "Export the cropped mesh file."});
  addNameField({TZRID_EXPORTER_PATH_CROPPED_OBJ, "TZRID_EXPORTER_PATH_CROPPED_OBJ",
                "Cropped File Path", "CroppedObjFilePath", "The cropped OBJ file path."});
  addSwitch({TZRID_EXPORTER_NORMALIZE_EXPORTED, "TZRID_EXPORTER_NORMALIZE_EXPORTED",
             "Normalize Tile For Exported File", "NormalizeExported", "ExportCroppedObj",
             "Reframe the exported file so that the tile becomes the unit square."});
  addNameField({TZRID_EXPORTER_PATH_3D_OBJ, "TZRID_EXPORTER_PATH_3D_OBJ", "UV in 3D File Path",
                "UVin3DOBJFilePath", "The UV-in-3D OBJ file path."});
  addSwitch({TZRID_EXPORTER_EXPORT_3D_OBJ, "TZRID_EXPORTER_EXPORT_3D_OBJ", "Export UV in 3D",
             "ExportUVin3DObj", nullptr, "Export the UV space as the 3D space of an OBJ file."});
  addSwitch({TZRID_EXPORTER_EXPORT_QUAD_3D_OBJ, "TZRID_EXPORTER_EXPORT_QUAD_3D_OBJ",
             "Export Tile Shape in Quad", "ExportUVin3DObjAddsQuad", "ExportUVin3DObj",
             "Add the tile shape as a quad to the UV-in-3D file."});
  addSwitch({TZRID_EXPORTER_NORMALIZE_UVIN3D, "TZRID_EXPORTER_NORMALIZE_UVIN3D",
             "Normalize Tile For UV In 3D", "NormalizeUVIn3D", "ExportUVin3DObj",
             "Reframe the UV-in-3D file so that the tile becomes the unit square."});
  addSwitch({TZRID_EXPORTER_EXPORT_TXT, "TZRID_EXPORTER_EXPORT_TXT", "Export Box Info",
             "ExportCroppingBoxInfotext", nullptr,
             "Write the cropping box dimensions to a text file."});
  addNameField({TZRID_EXPORTER_PATH_TXT, "TZRID_EXPORTER_PATH_TXT", "Box Info File Path",
                "TextBoxFilePath", "The box info file path."});
  AddButton(TZRID_EXPORTER_EXPORT, "TZRID_EXPORTER_EXPORT", "Export Files", "",
            "Export the files switched on, with the current options.", -1, -1);

  // Without a parent the children are registered but no window is made. The call must stay last,
  // since the controls refer to the children added above. Being made from a constructor, it runs
  // this class's BuildUI even if a derived class overrides it.
  if (parent != nullptr) BuildUI(parent, windowId, 3, wxDefaultSize, "File Exporter Dialog");
}

// Undoes the Bind made in BuildUI, so that a close event arriving later does not call into a
// destroyed panel. The test for an empty list is needed because a panel constructed without a
// parent may have no window, and front() requires one.
CFeatureExporter::~CFeatureExporter() {
  if (!m_windows.empty()) {
    m_windows.front()->Unbind(wxEVT_CLOSE_WINDOW, &CFeatureExporter::OnCloseWindow, this);
  }
}

// ---- Window ----------------------------------------------------------------------------

wxWindow* CFeatureExporter::BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                                    const wxString& name) {
  wxWindow* window = CFeature::BuildUI(parent, id, mode, size, name);
  const wxSize fieldSize(kFieldWidth, -1);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  const auto newPanel = [&](int orientation, const wxString& title) {
    auto* panel = new CTZRPanel(
        orientation, window, title, -1,
        title.empty() ? CTZRPanel::STYLE_NO_HEADER : CTZRPanel::STYLE_NO_PIN, wxEXPAND, 0);
    sizer->Add(panel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, m_margin);
    return panel;
  };
  const auto newFrame = [&](CTZRPanel* panel, int orientation, const wxString& title) {
    auto* frame = new CTZRStaticBoxSizer(orientation, panel, title, m_boxBorder, 0);
    panel->AddWindow(frame, 0, wxEXPAND | wxALL, m_itemBorder, CTZRPanel::COLUMN_CENTRE);
    return frame;
  };
  // The array is a temporary that lives until the end of the statement, which is enough because
  // wxArrayString copies the strings. The order of the entries must agree with the unit numbers
  // kept in the preferences.
  const wxArrayString lengthUnits(3, std::array<wxString, 3>{"px", "mm", "in"}.data());

  CTZRPanel* pattern = newPanel(wxHORIZONTAL, "Output File Path Pattern");
  pattern->AddWindow(NewCtrlText(pattern, TZRID_EXPORTER_PATH_FILE, " "), 1, wxEXPAND, 0,
                     CTZRPanel::COLUMN_CENTRE);
  pattern->AddWindow(NewButton(pattern, TZRID_EXPORTER_ENABLE_PATH_FILE_CUSTOM, "Custom"), 0, 0, 0,
                     CTZRPanel::COLUMN_CENTRE);
  pattern->AddWindow(NewButton(pattern, TZRID_EXPORTER_PATH_FILEBROWSE, "..."), 0, 0, 0,
                     CTZRPanel::COLUMN_CENTRE);

  CTZRPanel* images = newPanel(wxVERTICAL, "Image Stamp Exports (ps, tiff)");
  CTZRStaticBoxSizer* boxInput = newFrame(images, wxVERTICAL, "Multiple Cropping Box Input");
  boxInput->AddWindow(
      NewChoice(
          boxInput, TZRID_EXPORTER_BOXMODE,
          wxArrayString(2, std::array<wxString, 2>{"Non-Empty Tiles", "Selected Tiles"}.data())),
      0, wxEXPAND, 0);
  CTZRStaticBoxSizer* dimensions = newFrame(images, wxVERTICAL, "Dimensions");
  const auto addRow = [&](std::initializer_list<std::pair<wxWindow*, int>> items) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    for (const auto& [item, proportion] : items) row->Add(item, proportion, wxEXPAND, 0);
    dimensions->AddSizer(row, 0, wxEXPAND, 0);
  };
  // This row and the next both show the one unit child, so width and height share a unit and
  // changing it in either row changes it for both.
  addRow({{NewChoice(dimensions, TZRID_EXPORTER_UNIT, lengthUnits, "Width"), 1},
          {NewCtrlDouble(dimensions, TZRID_EXPORTER_WIDTH, fieldSize, 0), 0}});
  addRow({{NewChoice(dimensions, TZRID_EXPORTER_UNIT, lengthUnits, "Height"), 1},
          {NewCtrlDouble(dimensions, TZRID_EXPORTER_HEIGHT, fieldSize, 0), 0}});
  addRow({{NewChoice(
               dimensions, TZRID_EXPORTER_LINK,
               wxArrayString(3, std::array<wxString, 3>{"Tile Shape", "Custom Tex", "Free"}.data()),
               "Ratio"),
           1}});
  addRow({{NewChoice(dimensions, TZRID_EXPORTER_RESOLUTION_UNIT,
                     wxArrayString(3, std::array<wxString, 3>{"px/cm", "px/mm", "dpi"}.data()),
                     "Print Resolution"),
           1},
          {NewCtrlDouble(dimensions, TZRID_EXPORTER_RESOLUTION, fieldSize, 0), 0}});
  addRow({{NewButton(dimensions, TZRID_EXPORTER_IMPOSE_WH,
                     "Impose Width&Height and consider world's coordinates Units as "),
           1},
          {NewChoice(dimensions, TZRID_EXPORTER_INPUT_3D_UV_UNIT, lengthUnits, "", fieldSize), 0}});
  // Each export's frame: its "Enable" toggle, the file name, its options.
  const auto addExportRow = [&](CTZRPanel* panel, const wxString& title, int nameField,
                                std::initializer_list<std::pair<int, const char*>> toggles) {
    CTZRStaticBoxSizer* frame = newFrame(panel, wxHORIZONTAL, title);
    bool first = true;
    // The first toggle is the one that switches the export on, and the file name is placed right
    // after it. For the TIFF row this gives "Enable", the name, "Frontiers", "LZW", so a caller
    // must list the enabling toggle first.
    for (const auto& [toggle, label] : toggles) {
      frame->AddWindow(NewButton(frame, toggle, label), 0, 0, 0);
      if (first) frame->AddWindow(NewCtrlText(frame, nameField, " "), 1, wxEXPAND, 0);
      first = false;
    }
  };
  addExportRow(images, "Tiff UV Stamp", TZRID_EXPORTER_PATH_TIFF,
               {{TZRID_EXPORTER_EXPORT_TIFF, "Enable"},
                {TZRID_EXPORTER_EXPORT_TIFF_FRONTIERS_ONLY, "Frontiers"},
                {TZRID_EXPORTER_EXPORT_TIFF_LZW, "LZW"}});
  addExportRow(images, "Postscript UV Stamp", TZRID_EXPORTER_PATH_PS,
               {{TZRID_EXPORTER_EXPORT_PS, "Enable"},
                {TZRID_EXPORTER_EXPORT_PS_FRONTIERS_ONLY, "Frontiers"}});

  CTZRPanel* meshes = newPanel(wxVERTICAL, "Mesh File Exports (Obj)");
  addExportRow(meshes, "Obj File", TZRID_EXPORTER_PATH_CROPPED_OBJ,
               {{TZRID_EXPORTER_EXPORT_CROPPED_OBJ, "Enable"},
                {TZRID_EXPORTER_NORMALIZE_EXPORTED, "Normalize Tile"}});
  addExportRow(meshes, "UV in 3D Obj File", TZRID_EXPORTER_PATH_3D_OBJ,
               {{TZRID_EXPORTER_EXPORT_3D_OBJ, "Enable"},
                {TZRID_EXPORTER_EXPORT_QUAD_3D_OBJ, "Add Box"},
                {TZRID_EXPORTER_NORMALIZE_UVIN3D, "Normalize Tile"}});
  addExportRow(meshes, "Cropping Box Dimension File", TZRID_EXPORTER_PATH_TXT,
               {{TZRID_EXPORTER_EXPORT_TXT, "Enable"}});

  CTZRPanel* action = newPanel(wxHORIZONTAL, "");
  action->AddWindow(NewButton(action, TZRID_EXPORTER_EXPORT, "Export All Enabled Files"), 1,
                    wxEXPAND, 0, CTZRPanel::COLUMN_CENTRE);

  // The destructor unbinds this same handler; the two calls must name the same event, method and
  // object, or the unbinding finds nothing.
  window->Bind(wxEVT_CLOSE_WINDOW, &CFeatureExporter::OnCloseWindow, this);
  window->SetSizer(sizer);
  // Comes after the last panel has been added, because Fit sizes the window to what the sizer
  // holds at that moment.
  sizer->Fit(window);
  return window;
}

void CFeatureExporter::OnCloseWindow(wxCloseEvent&) {
  // Neither vetoed nor passed on: the flag hides the window at the next
  // refresh, and the toolbar's toggle shows the same window again.
  GetHostApp().ExecuteCommand(TZRID_CMD_SET,
                              CTaskDataTreeChangeParam(kShownVar, NewVal(false), false, false),
                              true, 0, false);
}

// ---- Commands ----------------------------------------------------------------------------

void CFeatureExporter::OnCommandEvent(wxCommandEvent& event) {
  const int id = event.GetId();
  if (id == TZRID_EXPORTER_EXPORT) {
    // The toggles and fields need no branch here, as their binders write the preferences
    // themselves; ids other than the two buttons fall through without effect.
    GetHostApp().RunGuardedAction([this] { ExportAllEnabledFiles(); });
  } else if (id == TZRID_EXPORTER_PATH_FILEBROWSE) {
    CApp::SFileQuestion question;
    question.title = "Please select file for data export (without suffix)";
    question.wildcard =
        "All files (*.*)|*.*|TIFF files (*.tiff; *.tif)|*.tiff;*.tif|PNG files (*.png)|*.png|JPG "
        "files (*.jpg)|*.jpg|TGA files (*.tga)|*.tga|BMP files (*.bmp)|*.bmp";
    // The save style lets the user name a file that does not exist yet, which is the usual case
    // for a path pattern.
    question.style = wxFD_SAVE;
    // Without an answer the stored path stays as it was.
    if (!GetHostApp().AskFile(question)) return;
    GetHostApp().ExecuteCommand(
        TZRID_CMD_SET,
        CTaskDataTreeChangeParam(kFilePathVar, NewVal(std::string(question.path.utf8_str())), false,
                                 false),
        true, 0, false);
  }
}

// ---- Refresh ---------------------------------------------------------------------------------

std::string CFeatureExporter::RemoveExtension(const std::string& path) {
  // A dot counts as the start of an extension only after the last slash. "/tmp/mesh.obj" becomes
  // "/tmp/mesh", while "/a.b/mesh" has its dot at 2 and its last slash at 4 and is returned whole.
  // Just the last extension goes: "a.tar.gz" gives "a.tar". An empty path comes back empty.
  const std::size_t lastPart = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (lastPart != std::string::npos && dot < lastPart)) return path;
  return path.substr(0, dot);
}

// The order of the steps matters: names need the final pattern, linking needs the stamps of the
// previous refresh, and length conversion needs the resolution already expressed in its new unit.
void CFeatureExporter::OnDataChanged(NTZR::CRef changes) {
  CFeature::OnDataChanged(changes);
  CApp& app = GetHostApp();
  NTZR::CVal& prefs = Prefs();
  if (!prefs.GetBoolByPath(Stamper("CustomFilePathOn"))) {
    const std::string pattern = RemoveExtension(prefs.GetStringByPath("LastLoadedFile"));
    // Written only when it moves, so that its stamp says when it did.
    std::string& current = app.GetStringRefByPath(kFilePathVar);
    if (current != pattern) current = pattern;
  }
  // Runs after the pattern has been brought up to date, so that a newly loaded file shows in the
  // names within the same refresh.
  UpdateFileNames();

  const double ratio = ReadRatio();
  // A ratio of no finite positive value (a box or texture without height,
  // or "Free") leaves the size as it is: divided by it, the saved
  // preferences and the TIFF size would hold inf or NaN.
  const bool linked = IsFinitePositive(ratio);
  // A changed ratio keeps the width and derives the height: width 1024 at ratio 2 gives height
  // 512. Should this write move the height's stamp, LinkSizeToRatio computes the width back as 512
  // * 2, the same value apart from rounding. NaN is unequal even to itself, so it enters here at
  // each refresh, but it is never linked and the height stays.
  if (ratio != m_ratio || std::isnan(ratio)) {
    if (linked) {
      prefs.GetDoubleRefByPath(Stamper("Height")) = prefs.GetDoubleByPath(Stamper("Width")) / ratio;
    }
    m_ratio = ratio;
  }

  const int resolutionUnit = prefs.GetIntByPath(Stamper("PrintResolutionUnit"));
  // A change of unit converts the number so that the physical resolution stays the same: 100 px/cm
  // is 254 dpi. Remembering the unit afterwards keeps the next refresh from converting again.
  if (resolutionUnit != m_resolutionUnit) {
    double& resolution = prefs.GetDoubleRefByPath(Stamper("PrintResolution"));
    resolution = NTZR::ConvertPrintResolution(m_resolutionUnit, resolutionUnit, resolution);
    m_resolutionUnit = resolutionUnit;
  }

  // Must come before the stamps are renewed below, since it finds the edited field by comparing
  // against the old ones.
  if (linked) LinkSizeToRatio(ratio);
  // Taken after linking, so that the heights and widths written above are not mistaken for a
  // user's edit at the next refresh.
  m_heightStamp = prefs.GetNode(Stamper("Height"))->GetVersion();
  m_widthStamp = prefs.GetNode(Stamper("Width"))->GetVersion();

  // The user's size follows a change of unit even while imposing: it is
  // what the fields show again once imposing is off. The first refresh
  // knows no previous unit and leaves the size as it was read.
  const int sizeUnit = prefs.GetIntByPath(Stamper("WidthHeightUnit"));
  if (sizeUnit != m_sizeUnit && m_sizeUnit != NTZR::NLayoutUnits::kUnknown) {
    const double resolution = prefs.GetDoubleByPath(Stamper("PrintResolution"));
    for (const char* key : {"Width", "Height"}) {
      double& length = prefs.GetDoubleRefByPath(Stamper(key));
      // Uses the resolution together with its current unit, a pair that the step above has already
      // made to match. For example, 3000 px at 300 dpi turns into 10 in or 254 mm.
      length = NTZR::ConvertLength(m_sizeUnit, sizeUnit, resolutionUnit, resolution, length);
      // Whole pixels; the round trip through another unit comes back to
      // the same number.
      if (sizeUnit == NTZR::NLayoutUnits::kPixels) length = std::floor(length + 0.5);
    }
  }
  // Recorded even when nothing was converted: this is how the first refresh leaves the unknown
  // unit behind, so that later changes do convert.
  m_sizeUnit = sizeUnit;
}

void CFeatureExporter::UpdateFileNames() {
  CApp& app = GetHostApp();
  const std::uint32_t pathStamp = app.GetNode(kFilePathVar)->GetVersion();
  const std::uint32_t conventionStamp = Prefs().GetNode("Viewport.TileIDDisplay")->GetVersion();
  // The names depend on just two inputs, the pattern and the tile convention. If neither node has
  // a new version the entries are left alone; if one has, all five names are rebuilt.
  if (pathStamp == m_filePathStamp && conventionStamp == m_tileConventionStamp) return;
  const std::string pattern = app.GetStringByPath(kFilePathVar);
  const std::string tile = TileSuffixPreview(Prefs().GetStringByPath("Viewport.TileIDDisplay"));
  Add("CroppedObjFilePath", NewVal(pattern + ".exported.obj"));
  Add("UVin3DOBJFilePath", NewVal(pattern + ".uvin3d.obj"));
  Add("TextBoxFilePath", NewVal(pattern + ".txt"));
  // TIFF and PostScript files are written per tile, so their names carry the tile part, unlike the
  // three above. With the pattern "/tmp/mesh" and the convention "_U_V" this shows
  // "/tmp/mesh._U#_V#.tiff", against "/tmp/mesh.exported.obj".
  Add("TiffFilePath", NewVal(pattern + tile + ".tiff"));
  Add("PsFilePath", NewVal(pattern + tile + ".ps"));
  m_filePathStamp = pathStamp;
  m_tileConventionStamp = conventionStamp;
}

CFeatureExporter::SImageSize CFeatureExporter::GetImageSize() {
  const NTZR::CVal& prefs = Prefs();
  if (!prefs.GetBoolByPath(Stamper("ImposeWH"))) {
    // While the size is free, the stored numbers are returned as they are, already in the unit
    // chosen for width and height.
    return {prefs.GetDoubleByPath(Stamper("Width")), prefs.GetDoubleByPath(Stamper("Height"))};
  }
  const int modelUnit = prefs.GetIntByPath(Stamper("Input3DUVUnit"));
  const int sizeUnit = prefs.GetIntByPath(Stamper("WidthHeightUnit"));
  const int resolutionUnit = prefs.GetIntByPath(Stamper("PrintResolutionUnit"));
  const double resolution = prefs.GetDoubleByPath(Stamper("PrintResolution"));
  const NTZR::CVector3 layout = GetTileSize(false);
  // Reads the tile's extent as a length in the model's unit. A tile of 1 by 0.5 with inches as
  // that unit, at 300 dpi and with pixels asked for, gives 300 by 150. Pixel results are not
  // rounded here, so they may have a fraction.
  return {NTZR::ConvertLength(modelUnit, sizeUnit, resolutionUnit, resolution, layout.x),
          NTZR::ConvertLength(modelUnit, sizeUnit, resolutionUnit, resolution, layout.y)};
}

double CFeatureExporter::ReadRatio() {
  switch (Prefs().GetIntByPath(Stamper("RatioMode"))) {
    case 0: {
      const NTZR::CVector3 layout = GetTileSize(false);
      // A tile without height makes this floating-point division yield infinity or NaN rather than
      // fail; OnDataChanged filters both out before using the ratio.
      return layout.x / layout.y;
    }
    case 1: {
      const wxImage& texture = GetHostApp().GetUserTextureImage();
      // With no usable texture the image is treated as square, which also keeps the division below
      // from meeting a zero height.
      if (!texture.IsOk() || texture.GetHeight() == 0) return 1.0;
      // The cast forces a floating-point division: 1024 by 768 gives 1.333, where integers would
      // give 1.
      return static_cast<double>(texture.GetWidth()) / texture.GetHeight();
    }
    default:
      // Stands for "no ratio". It is an ordinary number that equals itself, so OnDataChanged sees
      // a change once, when linking ends, and again when a real ratio returns and the height has
      // to be derived anew.
      return -1.0;
  }
}

// Finds which field was edited since the last refresh and derives the other from it. The ratio is
// width over height and must be finite and positive, which the caller checks. At ratio 2, a height
// set to 300 gives width 600, and a width set to 500 gives height 250.
void CFeatureExporter::LinkSizeToRatio(double ratio) {
  NTZR::CVal& prefs = Prefs();
  // The height is tested first, so it wins when both have moved. With neither moved nothing is
  // written, and the stored size keeps its exact value.
  if (prefs.GetNode(Stamper("Height"))->GetVersion() != m_heightStamp) {
    prefs.GetDoubleRefByPath(Stamper("Width")) = prefs.GetDoubleByPath(Stamper("Height")) * ratio;
  } else if (prefs.GetNode(Stamper("Width"))->GetVersion() != m_widthStamp) {
    prefs.GetDoubleRefByPath(Stamper("Height")) = prefs.GetDoubleByPath(Stamper("Width")) / ratio;
  }
}
