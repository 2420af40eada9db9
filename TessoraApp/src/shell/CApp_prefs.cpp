// The preferences file: where it is, loading it over the live preferences
// and saving them.
#include <filesystem>
#include <sstream>
#include <string>

#include <wx/msgdlg.h>

#include "io/atomicfilewriter.h"
#include "platform/fileservice.h"
#include "shell/CApp.h"
#include "shell/CAppPrefs.h"
#include "shell/CFeatureKeyboardMouseCustomizer.h"
#include "shell/CFrame.h"

namespace {

using NTZR::CRef;
using NTZR::CVal;

// Our own files are a few tens of kilobytes; anything far larger is not
// one, and is refused before it is read into memory.
constexpr std::size_t kMaxPrefsFileBytes = std::size_t{4} << 20;

const char* const kPrefsFileError = "Preferences file error";

enum class EPrefsFile { Missing, Unusable, Read };

std::filesystem::path ToFileSystemPath(const wxString& path) {
  return std::filesystem::path(path.utf8_string());
}

// The whole file in text, read without blocking and without write access. A
// path that names nothing we may read counts as missing; a folder, a pipe or
// device, a file that fails to read or one past the size cap is unusable.
EPrefsFile ReadPrefsText(const std::filesystem::path& path, std::string& text) {
  switch (NTZR::ReadSmallFile(path, kMaxPrefsFileBytes, text)) {
    case NTZR::EFileProblem::None:
      return EPrefsFile::Read;
    case NTZR::EFileProblem::Missing:
    case NTZR::EFileProblem::DanglingLink:
    case NTZR::EFileProblem::Unreadable:
      return EPrefsFile::Missing;
    default:
      return EPrefsFile::Unusable;
  }
}

// Fresh defaults merged over the live preferences: keys both have take the
// default, keys only the live table has stay ("Hotkeys" keeps its entries).
void MergeDefaultsInto(const CRef& prefs) {
  CVal::Merge(prefs, CRef(new CAppPrefs()), CVal::MERGE_SHARED_INTO_A, "Prefs", "Defaults");
}

}  // namespace

wxString CApp::GetPrefsFilePath() {
  // The version is part of the name: another version keeps its own file.
  const std::string folder = GetSettingsFolder();
  return wxString::FromUTF8(folder.empty() ? std::string("/") : folder) + "TessoraPrefs.0.3.33.txt";
}

void CApp::LoadPrefs() {
  const wxString path = GetPrefsFilePath();
  const std::filesystem::path filePath = ToFileSystemPath(path);
  const CRef prefs = Get("Prefs");
  std::string text;
  const EPrefsFile state = ReadPrefsText(filePath, text);
  if (state == EPrefsFile::Missing) {
    MergeDefaultsInto(prefs);
    return;
  }
  if (state == EPrefsFile::Read) {
    // The file is read over every feature's own hotkey (the built-in one at
    // start-up): a file that lists only some features leaves the others
    // theirs, and a table a reset emptied cannot drop the file's entries.
    prefs->Add("Hotkeys", CFeatureKeyboardMouseCustomizer::GetHotkeysTable(*this, false));
    std::istringstream stream(text);
    if (CAppPrefs::Read(prefs, stream)) {
      if (prefs->Exists("Hotkeys")) {
        CFeatureKeyboardMouseCustomizer::ApplyHotkeys(*this, *prefs->Get("Hotkeys"));
      }
      return;
    }
  }
  ShowMessage("Preferences file : " + path + " seems corrupted. Default preferences loaded.",
              kPrefsFileError, wxOK | wxICON_ERROR);
  // The next save replaces the file: the broken one is kept beside it for
  // the user to look at. Folders and pipes are not ours to move.
  if (NTZR::CheckRegularFile(filePath) == NTZR::EFileProblem::None &&
      !NTZR::RenameFile(filePath, filePath.string() + ".bad")) {
    LogWarning("The corrupted preferences file could not be kept as " + filePath.string() + ".bad");
  }
  MergeDefaultsInto(prefs);
}

bool CApp::SavePrefs() {
  MakeSettingsFolder();
  CAppPrefs& prefs = GetPrefs();
  if (m_frame != nullptr) {
    const wxRect outer = m_frame->GetRect();
    prefs.GetIntRefByPath("UI.Frame.Width") = outer.width;
    prefs.GetIntRefByPath("UI.Frame.Height") = outer.height;
    prefs.GetIntRefByPath("UI.Frame.PosX") = outer.x;
    prefs.GetIntRefByPath("UI.Frame.PosY") = outer.y;
  }
  // Every hotkey feature, unassigned ones included: a cleared built-in
  // hotkey stays cleared and a moved key leaves its old owner at the next
  // load, which reads the file over the built-in table.
  prefs.Add("Hotkeys", CFeatureKeyboardMouseCustomizer::GetHotkeysTable(*this, false));
  // Entries added at run time come after the declared ones: the sentinel
  // moves behind them, so that it is still the last thing written.
  prefs.Remove("ZSentinel");
  prefs.Add("ZSentinel", NTZR::NewVal(CAppPrefs::kValidityMarker));
  std::ostringstream text;
  prefs.Write(text);

  // The new text replaces the file only once it is wholly on disk: a crash
  // or a full disk mid-save leaves the previous preferences as they were.
  const wxString path = GetPrefsFilePath();
  NTZR::CAtomicFileWriter writer(ToFileSystemPath(path));
  // The preferences name the remote-control script that Tessora runs.
  writer.MakeOwnerOnly();
  if (!writer.Open()) {
    ShowMessage("Sorry, the preferences file : " + path +
                    "  could not be opened for writing. Verify that you have correct access "
                    "rights.",
                kPrefsFileError, wxOK | wxICON_ERROR);
    return false;
  }
  if (!writer.Write(text.str()) || !writer.Commit()) {
    ShowMessage(wxString::FromUTF8(writer.DescribeProblem()), kPrefsFileError, wxOK | wxICON_ERROR);
    return false;
  }
  return true;
}
