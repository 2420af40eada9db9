#pragma once

#include <cstdint>
#include <string>

#include "feature/CFeature.h"
#include "feature/FeatureIds.h"
#include "value/cbox2d.h"

class wxCloseEvent;

// The "Exporter" dialog: the settings of the layout export (the output file
// path pattern, which tiles, the image size with its units, width and
// height link and print resolution, and five switchable exports: a TIFF and
// a PostScript image per tile, a cropped OBJ, a UV-in-3D OBJ and a
// cropping-box text file) with the previews of the file names, and its
// driver, which names the files, asks before overwriting and sends the
// exports to the worker as one request.
//
// The window is built once over the main frame and shown while
// "Vars.UI.Display.DialogExporterShown" is true; its close box clears that
// value. GUI thread, with the worker halted.
class CFeatureExporter : public CFeature {
 public:
  static constexpr int FEATURE_ID = TZRID_CUSTOM_EXPORTER_DIALOG_UI;

  // Registers the children and the panel's five file-name entries; with a
  // parent (the main frame), builds the hidden "File Exporter Dialog" at
  // once.
  explicit CFeatureExporter(wxWindow* parent = nullptr, int windowId = FEATURE_ID);
  ~CFeatureExporter() override;

  wxWindow* BuildUI(wxWindow* parent, int id, int mode, const wxSize& size,
                    const wxString& name) override;
  // Export (the driver) and the file selector of the pattern; every other
  // child wrote its value already, and no event goes further up.
  void OnCommandEvent(wxCommandEvent& event) override;
  // The pattern following the loaded file, the file names, and the image
  // size kept linked to the ratio and converted between units.
  void OnDataChanged(NTZR::CRef changes) override;
  // Hides the dialog by clearing its shown flag; the window stays.
  void OnCloseWindow(wxCloseEvent& event);

  // The driver of "Export All Enabled Files": the exports switched on in
  // the preferences, named after the pattern "Vars.Stamper.FilePath" (per
  // tile for the images), each kind asked once before overwriting; the
  // cropping-box text file is written at once, the OBJ, PostScript and TIFF
  // exports go to the worker as one request. With nothing switched on it
  // does nothing; without a pattern it refuses with a message.
  void ExportAllEnabledFiles();
  // The driver's own part: everything but the post, the exports left in
  // the application's pending combination.
  void QueueEnabledExports();
  // True when nothing is at the path, or the user answers Yes to
  // overwriting it and the file can be replaced ("File in use" otherwise).
  // Opens, creates and truncates nothing.
  bool ConfirmOverwrite(const std::string& fileName);

  // The tile's part of an image file name: "._U<u+1>_V<v+1>" for "_U_V",
  // "._u<u>_v<v>" for "_u_v", "." and the UDIM number for any other
  // convention.
  static std::string GetTileSuffix(int u, int v, const std::string& convention);
  // The ten lines of the cropping-box file of the layout box, numbers as a
  // C++ stream writes a double by default, in the "C" conventions.
  static std::string MakeCroppingBoxText(const NTZR::CBox2D& box);
  // "Prefs.LastLoadedFile" as the pattern: the extension of the last part
  // of the path ("/" separated) removed with its dot.
  static std::string RemoveExtension(const std::string& path);

  // An image size in the width-and-height unit.
  struct SImageSize {
    double width = 0.0;
    double height = 0.0;
  };
  // The image size the exports use and the Width and Height fields show:
  // while "Impose Width&Height" is on, the layout box converted from the
  // model's unit at the print resolution; otherwise the user's
  // "Prefs.Stamper.Width" and "Height". The imposed size is never stored,
  // so the user's own size outlives imposing in the preferences file.
  static SImageSize GetImageSize();

 private:
  void UpdateFileNames();
  double ReadRatio();
  void LinkSizeToRatio(double ratio);
  void WriteCroppingBoxFile(const NTZR::CBox2D& box);
  void QueueImages(bool postScript);

  std::uint32_t m_filePathStamp = 1;
  std::uint32_t m_tileConventionStamp = 1;
  int m_resolutionUnit = 3;
  std::uint32_t m_widthStamp = 1;
  int m_sizeUnit = 3;
  std::uint32_t m_heightStamp = 1;
  double m_ratio = 1.0;
};
