#pragma once

class CFeature;

// The commands that the menus and the frame's panel headers name but whose
// panels are not built yet: a panel's stand-in gets them as children (id,
// identifier, kind, label, built-in hotkey), so the menus build and choosing
// one reaches the application's handler ("Error : Unknown command ") until
// the real panel registers its own. Does nothing for a panel id without
// such commands. GUI thread, start-up.
void AddPanelPlaceholderItems(CFeature& panel);
