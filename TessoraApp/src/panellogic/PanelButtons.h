#pragma once

#include <initializer_list>

class CFeature;

// One button child of a panel: what CFeature::AddButton takes.
struct SPanelButton {
  int id;
  const char* idName;
  const char* label;
  const char* hotkey;
  const char* help;
  int iconRow = -1;
  int iconColumn = -1;
};

// Adds the buttons to the panel in the order given. GUI thread, at
// registration.
void AddPanelButtons(CFeature& panel, std::initializer_list<SPanelButton> buttons);
