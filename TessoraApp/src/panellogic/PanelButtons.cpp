/*
 * Passes the fields of each button description to one AddButton call on the panel, entry by entry.
 */
#include "panellogic/PanelButtons.h"

#include "feature/CFeature.h"

void AddPanelButtons(CFeature& panel, std::initializer_list<SPanelButton> buttons) {
  for (const SPanelButton& button : buttons) {
    panel.AddButton(button.id, button.idName, button.label, button.hotkey, button.help,
                    button.iconRow, button.iconColumn);
  }
}
