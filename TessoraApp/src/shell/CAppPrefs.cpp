#include "shell/CAppPrefs.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Entries of the recent-files menu.
constexpr std::size_t kRecentPathCount = 8;

}  // namespace

CAppPrefs::CAppPrefs() : NTZR::CVal(BuildDefaults()->GetTable()) {}

NTZR::CVal* CAppPrefs::Clone() const { return new CAppPrefs(*this); }

NTZR::CRef CAppPrefs::BuildDefaults() {
  NTZR::CRef prefs = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  prefs->Add("RecentListOpen3D", NTZR::NewVal(false));
  prefs->Add("FileSuffix", NTZR::NewVal(std::string()));
  prefs->Add("RecentPaths", NTZR::NewVal(std::vector<std::string>(kRecentPathCount)));
  prefs->Add("LastLoadedFile", NTZR::NewVal(std::string()));
  prefs->Add("MousePresetMode", NTZR::NewVal(0));
  prefs->Add("UndoHistorySize", NTZR::NewVal(30));
  prefs->Add("RemoteControlFilePath", NTZR::NewVal(std::string()));
  prefs->Add("RemoteControlFileMonitoringOn", NTZR::NewVal(false));
  prefs->Add("RemoteControlFileMonitoringImmediateOn", NTZR::NewVal(false));
  NTZR::CRef frame = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  frame->Add("Width", NTZR::NewVal(700));
  frame->Add("Height", NTZR::NewVal(420));
  frame->Add("PosX", NTZR::NewVal(50));
  frame->Add("PosY", NTZR::NewVal(50));
  NTZR::CRef ui = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  ui->Add("Frame", frame);
  prefs->Add("UI", ui);
  prefs->Add("Grid.SnapOn", NTZR::NewVal(false));
  prefs->Add("Grid.Visible", NTZR::NewVal(true));
  prefs->Add("Grid.SubdivU", NTZR::NewVal(10.0));
  prefs->Add("Grid.SubdivV", NTZR::NewVal(10.0));
  prefs->Add("File.FBX.Version", NTZR::NewVal(std::string()));
  prefs->Add("File.FBX.RecycleUVSets", NTZR::NewVal(true));
  prefs->Add("3Dize.Rescale", NTZR::NewVal(false));
  prefs->Add("Load3D.RescaleUV", NTZR::NewVal(false));
  return prefs;
}

void CAppPrefs::AddRecentPath(const std::string& path) {
  std::vector<std::string>& recent = GetStringsRefByPath("RecentPaths");
  if (std::find(recent.begin(), recent.end(), path) != recent.end()) return;
  recent.resize(kRecentPathCount);
  std::rotate(recent.rbegin(), recent.rbegin() + 1, recent.rend());
  recent.front() = path;
}
