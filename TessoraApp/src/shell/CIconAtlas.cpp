#include "shell/CIconAtlas.h"

#include <wx/filename.h>
#include <wx/imagpng.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

namespace {

// The hue-shifted icon is drawn slightly larger: scaled up by this many
// pixels, then cut back to a cell around its centre.
constexpr int kHueShiftGrowth = 4;

}  // namespace

CIconAtlas::CIconAtlas(std::string programDirectory)
    : m_path(std::move(programDirectory) + "AllIcons.png") {}

const wxImage& CIconAtlas::GetIconAtlas() {
  if (m_atlas.IsOk() || !wxFileName::FileExists(wxString::FromUTF8(m_path))) return m_atlas;
  // A broken file leaves the icons empty; the toolkit's own error box would
  // only repeat at every icon request.
  wxLogNull quiet;
  if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
  if (!m_atlas.LoadFile(wxString::FromUTF8(m_path), wxBITMAP_TYPE_PNG)) m_atlas = wxImage();
  return m_atlas;
}

wxBitmap CIconAtlas::GetIconBitmap(int row, int column, bool greyed, bool hueShift, bool small) {
  return IconFromAtlas(GetIconAtlas(), row, column, greyed, hueShift, small);
}

wxBitmap CIconAtlas::IconFromAtlas(const wxImage& atlas, int row, int column, bool greyed,
                                   bool hueShift, bool small) {
  if (row == -1 || column == -1) {
    row = kFallbackRow;
    column = kFallbackColumn;
  }
  const wxRect cell(column * kCellSize, row * kCellSize, kCellSize, kCellSize);
  if (!atlas.IsOk() || row < 0 || column < 0 || cell.GetRight() >= atlas.GetWidth() ||
      cell.GetBottom() >= atlas.GetHeight()) {
    return wxBitmap();
  }
  wxImage icon = atlas.GetSubImage(cell);
  if (greyed) icon = icon.ConvertToGreyscale(0.299, 0.587, 0.114);
  if (hueShift) {
    icon.RotateHue(0.5);
    const int grown = kCellSize + kHueShiftGrowth;
    icon.Rescale(grown, grown, wxIMAGE_QUALITY_HIGH);
    icon = icon.GetSubImage(wxRect(kHueShiftGrowth / 2, kHueShiftGrowth / 2, kCellSize, kCellSize));
  }
  if (small) icon.Rescale(kSmallSize, kSmallSize, wxIMAGE_QUALITY_NEAREST);
  return wxBitmap(icon);
}

std::string CIconAtlas::GetProgramDirectory() {
  const wxFileName executable(wxStandardPaths::Get().GetExecutablePath());
  return std::string(executable.GetPathWithSep().utf8_str());
}
