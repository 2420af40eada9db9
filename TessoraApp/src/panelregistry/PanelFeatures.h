#pragma once

// Registers the makers of the tool panels and of the layout, preference and
// export panels with the shell's feature registry. Call once before the
// application object builds its features.
void RegisterPanelFeatures();
