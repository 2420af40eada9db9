#include "shell/CAppPrefs.h"

CAppPrefs::CAppPrefs() : NTZR::CVal(BuildDefaults()->GetTable()) {}

NTZR::CVal* CAppPrefs::Clone() const { return new CAppPrefs(*this); }

NTZR::CRef CAppPrefs::BuildDefaults() {
  NTZR::CRef prefs = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  prefs->Add("UndoHistorySize", NTZR::NewVal(30));
  prefs->Add("RemoteControlFilePath", NTZR::NewVal(std::string()));
  prefs->Add("RemoteControlFileMonitoringOn", NTZR::NewVal(false));
  prefs->Add("RemoteControlFileMonitoringImmediateOn", NTZR::NewVal(false));
  NTZR::CRef frame = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  NTZR::CRef layout = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  layout->Add("InfoBarOnTop", NTZR::NewVal(false));
  layout->Add("HorizontalPanelBarOnTop", NTZR::NewVal(true));
  layout->Add("EditModeBarOnLeft", NTZR::NewVal(true));
  layout->Add("EditBarTwoColumns", NTZR::NewVal(false));
  frame->Add("LayoutOptions", layout);
  frame->Add("Width", NTZR::NewVal(700));
  frame->Add("Height", NTZR::NewVal(420));
  frame->Add("PosX", NTZR::NewVal(50));
  frame->Add("PosY", NTZR::NewVal(50));
  NTZR::CRef ui = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  ui->Add("Frame", frame);
  prefs->Add("UI", ui);
  return prefs;
}
