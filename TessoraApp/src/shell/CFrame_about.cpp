// The about box and the licence viewer.
#include <cstdio>
#include <filesystem>
#include <memory>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/html/htmlwin.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statline.h>

#include "shell/BuildInfo.h"
#include "shell/CApp.h"
#include "shell/CFrame.h"
#include "shell/CIconAtlas.h"
#include "shell/CShowText.h"

namespace {

constexpr int kEulaMaxLines = 300;
// fgets counts the closing zero byte in this size, so one read returns 3999 characters at the
// most; ReadEulaText compares against this value minus one for that reason.
constexpr int kEulaLineBuffer = 4000;
constexpr int kAboutWidth = 450;

// Role and names of the credits table.
constexpr const char* kCredits[][2] = {
    {"Development", "The Tessora developers"},
    {"Libraries", "wxWidgets, Lua, Embree, SuiteSparse, SuperLU, Assimp, libtiff, Boost"},
};

}  // namespace

// Joins fixed markup with the build information and the credits rows. The inserted texts are not
// escaped, so a new credits entry has to be valid HTML itself: an ampersand, for example, must be
// written as an entity.
wxString CFrame::BuildAboutHtml() {
  wxString page =
      "<html><body bgcolor=\"#FFFFFF\"><table width=\"100%\" cellspacing=\"3\" "
      "cellpadding=\"4\"><tr><td bgcolor=\"#101010\"><center><font color=\"#FFFFFF\" "
      "size=\"+2\"><b><br>";
  page += "Tessora  " + wxString::FromUTF8(GetBuildRelease());
  page += "<br><font size=\"-1\">Version " + wxString::FromUTF8(GetBuildVersionText());
  page += "<br>Branch " + wxString::FromUTF8(GetBuildBranch()) + "</font>";
  page += "</b></font></center></td></tr><tr><td bgcolor=\"#888888\"><b><br></b>";
  page += "Commit Hash : " + wxString::FromUTF8(GetBuildSourceRevision()) + "<br>";
  page +=
      "Build Date      : " + wxString::FromUTF8(GetBuildDate() + " " + GetBuildTime()) + "<br><br>";
  page += "<table>";
  for (const auto& row : kCredits) {
    // The first literal is wrapped in a wxString because two plain character pointers cannot be
    // added; from there each + appends to the string.
    page += wxString("<tr><td width=\"30%\">") + row[0] + "</td><td>" + row[1] + "</td></tr>";
  }
  page += "</table></td></tr></table></body></html>";
  return page;
}

// The dialog lives on the stack and is modal, so it is gone when this method returns. The controls
// made with new are its children and are destroyed with it.
void CFrame::ShowAbout() {
  wxDialog dialog(this, wxID_ANY, _("About"), wxDefaultPosition, wxDefaultSize,
                  wxDEFAULT_DIALOG_STYLE, "dialog");
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* html =
      new wxHtmlWindow(&dialog, wxID_ANY, wxDefaultPosition, wxSize(kAboutWidth, -1),
                       wxHW_SCROLLBAR_NEVER | wxHW_NO_SELECTION | wxBORDER_NONE, "htmlWindow");
  html->SetBorders(0);
  // Has to come before the root cell is asked for: the cell's width and height are those of this
  // page, laid out in the 450 pixel wide window.
  html->SetPage(BuildAboutHtml());
  // The window takes the size of its laid-out page.
  wxHtmlContainerCell* cell = html->GetInternalRepresentation();
  html->SetSize(cell->GetWidth(), cell->GetHeight());
  // Fit below works from minimum sizes, so SetSize alone would not make the dialog large enough
  // for the page.
  html->SetMinSize(wxSize(cell->GetWidth(), cell->GetHeight()));
  sizer->Add(html, 1, wxEXPAND | wxALL, 10);
  sizer->Add(new wxStaticLine(&dialog, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL,
                              "staticLine"),
             0, wxEXPAND | wxLEFT | wxRIGHT, 10);
  sizer->Add(new wxButton(&dialog, wxID_OK, "OK", wxDefaultPosition, wxDefaultSize, 0,
                          wxDefaultValidator, "button"),
             0, wxALIGN_CENTER | wxALL, 15);
  dialog.SetSizer(sizer);
  sizer->Fit(&dialog);
  dialog.ShowModal();
}

// No separator is inserted, so the path is right only when the program directory ends with one.
std::string CFrame::GetEulaPath() const {
  return CIconAtlas::GetProgramDirectory() + "bin/EULA/EULA.txt";
}

bool CFrame::ReadEulaText(const std::string& path, wxString& text) {
  // A folder opens for reading on Linux but holds no text.
  if (!std::filesystem::is_regular_file(path)) return false;
  // The deleter closes the file on each way out, and it is not called when fopen returned null.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "r"), &std::fclose);
  if (!file) return false;
  // Cleared only once the file is open: when the result is false, the caller's text is as it was.
  text.clear();
  char line[kEulaLineBuffer];
  for (int count = 0; count < kEulaMaxLines; ++count) {
    // Null means end of file or a read error; both end the loop and keep the lines read so far. An
    // empty file therefore gives true and an empty text.
    if (std::fgets(line, kEulaLineBuffer, file.get()) == nullptr) break;
    std::string read(line);
    // Tells a complete line from a cut one. 3998 characters and a newline still fit the buffer and
    // count as whole; 3999 characters and a newline lose the newline and count as cut. A short
    // last line without a newline is not whole either, but its length keeps it from being taken
    // for a cut one.
    const bool whole = !read.empty() && read.back() == '\n';
    if (whole) read.pop_back();
    text += wxString::FromUTF8(read) + "\n";
    // A line that filled the buffer is cut there, and the reading ends.
    if (!whole && static_cast<int>(read.size()) == kEulaLineBuffer - 1) break;
  }
  return true;
}

void CFrame::ShowEula() {
  const std::string path = GetEulaPath();
  wxString text;
  if (!ReadEulaText(path, text)) {
    m_app.ShowMessage("License file not found: " + wxString::FromUTF8(path), "License error",
                      wxOK | wxICON_ERROR);
    return;
  }
  CShowText viewer(this, "EULA", text, wxSize(500, 500));
}
