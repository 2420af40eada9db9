#pragma once

// The GLUT bitmap fonts of the viewports, behind our own names. Every entry
// initialises GLUT first when needed (EnsureGlutInitialised): freeglut ends
// the process on a font call made before glutInit.
//
// GUI thread only.
namespace GlutFonts {

// freeglut names fonts by pointers.
using Font = void*;

Font Helvetica10();
Font Helvetica12();

// Draws text with the font at the current raster position.
void DrawBitmapText(Font font, const char* text);

}  // namespace GlutFonts
