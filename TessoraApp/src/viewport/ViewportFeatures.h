#pragma once

// Registers the makers of the application features this folder builds (the
// two viewports, the mesh display) with the shell's feature registry. Call
// once before the application object builds its features.
void RegisterViewportFeatures();
