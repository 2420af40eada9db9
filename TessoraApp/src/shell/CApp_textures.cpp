// The three viewport textures' images: the checker made here, the numbered
// grid beside the executable, and the user's image file.
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>

#include "shell/AppToolsTIFF.h"
#include "shell/CApp.h"
#include "shell/CAppVars.h"

namespace {

constexpr int kCheckerSize = 512;
constexpr unsigned char kCheckerDark = 100;
constexpr unsigned char kCheckerLight = 255;

// Runs on the decoding thread: touches nothing but the file and its result.
// Only the exact lower-case extensions go to our TIFF reader.
std::optional<wxImage> DecodeImageFile(const std::wstring& path) {
  const wxString file(path);
  const wxString extension = wxFileName(file).GetExt();
  wxImage image;
  const bool read = extension == "tiff" || extension == "tif"
                        ? AppTools::LoadTIFFImage(image, std::string(file.fn_str()), true, 0)
                        : image.LoadFile(file, wxBITMAP_TYPE_ANY);
  if (!read || !image.IsOk()) return std::nullopt;
  return image;
}

}  // namespace

const wxImage& CApp::GetDefaultTexture() {
  if (m_defaultTexture.IsOk()) return m_defaultTexture;
  wxImage checker(kCheckerSize, kCheckerSize, false);
  unsigned char* rgb = checker.GetData();
  const int half = kCheckerSize / 2;
  for (int j = 0; j < kCheckerSize; ++j) {
    for (int i = 0; i < kCheckerSize; ++i) {
      const unsigned char grey = (i < half) == (j < half) ? kCheckerDark : kCheckerLight;
      unsigned char* pixel = rgb + 3 * (static_cast<size_t>(j) * kCheckerSize + i);
      pixel[0] = pixel[1] = pixel[2] = grey;
    }
  }
  m_defaultTexture = checker;
  return m_defaultTexture;
}

const wxImage& CApp::GetNumberedGridImage() {
  if (m_numberedGrid.IsOk()) return m_numberedGrid;
  const wxString path = wxString::FromUTF8(CIconAtlas::GetProgramDirectory() + "numberedGrid.jpg");
  if (!wxFileName::FileExists(path)) return m_numberedGrid;
  wxImage grid;
  {
    // A damaged file is as good as a missing one here: no message.
    wxLogNull quiet;
    if (!grid.LoadFile(path, wxBITMAP_TYPE_ANY)) return m_numberedGrid;
  }
  // GL textures start at the bottom row.
  m_numberedGrid = grid.Mirror(false);
  return m_numberedGrid;
}

bool CApp::LoadUserTexture(const wxString& path) {
  if (path.empty()) return false;
  auto decoding = std::async(std::launch::async, DecodeImageFile, path.ToStdWstring());
  // A large file must not freeze the window: repaints go on, input waits.
  while (decoding.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop != nullptr && !loop->IsYielding()) loop->YieldFor(wxEVT_CATEGORY_UI);
  }
  std::optional<wxImage> image = decoding.get();
  // The reader's messages were logged on its thread; show them now.
  wxLog::FlushActive();
  if (!image) return false;
  m_userTexture = image->Mirror(false);
  CAppVars& vars = GetVarsRef();
  vars.GetStringRefByPath("UserTexture.Path") = path.utf8_string();
  vars.GetIntRefByPath("UserTexture.PixelWidth") = m_userTexture.GetWidth();
  vars.GetIntRefByPath("UserTexture.PixelHeight") = m_userTexture.GetHeight();
  ++m_userTextureGeneration;
  return true;
}
