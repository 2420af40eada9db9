#include "shell/CAppPrefs.h"

#include <initializer_list>
#include <utility>

CAppPrefs::CAppPrefs() : NTZR::CVal(BuildDefaults()->GetTable()) {}

NTZR::CVal* CAppPrefs::Clone() const { return new CAppPrefs(*this); }

NTZR::CRef CAppPrefs::BuildDefaults() {
  NTZR::CRef prefs = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  prefs->Add("RecentListOpen3D", NTZR::NewVal(false));
  prefs->Add("UndoHistorySize", NTZR::NewVal(30));
  prefs->Add("RectangleCrossingOn", NTZR::NewVal(false));
  NTZR::CRef similar = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  similar->Add("AreaSimilarity", NTZR::NewVal(0.99));
  prefs->Add("Similar", similar);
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
  NTZR::CRef display = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  // Which side panels are expanded; the registry's expand toggles bind them.
  for (const auto& [key, expanded] :
       std::initializer_list<std::pair<const char*, bool>>{{"Seams", true},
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
                                                           {"ScriptLog", false}}) {
    display->Add(key, NTZR::NewVal(expanded));
  }
  NTZR::CRef ui = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
  ui->Add("Frame", frame);
  ui->Add("Display", display);
  prefs->Add("UI", ui);
  return prefs;
}
