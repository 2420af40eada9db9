/*
 * Hands out two Helvetica bitmap fonts and draws text one character at a time, with GLUT
 * initialised ahead of each use.
 */
#include "viewport/GlutFonts.h"

#include <GL/freeglut.h>

#include "feature/CDispPrimSet.h"

namespace GlutFonts {

Font Helvetica10() {
  EnsureGlutInitialised();
  return GLUT_BITMAP_HELVETICA_10;
}

Font Helvetica12() {
  EnsureGlutInitialised();
  return GLUT_BITMAP_HELVETICA_12;
}

void DrawBitmapText(Font font, const char* text) {
  EnsureGlutInitialised();
  // The cast keeps bytes above 127 from reaching GLUT as negative codes where char is signed.
  for (const char* c = text; *c != '\0'; ++c)
    glutBitmapCharacter(font, static_cast<unsigned char>(*c));
}

}  // namespace GlutFonts
