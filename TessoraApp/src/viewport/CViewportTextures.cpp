/*
 * Uploads images to OpenGL textures on demand and makes one current. Select asks IsBuilt, runs
 * Build when the answer is no, then sets the drawing state and binds. One id serves as GL texture
 * name and as index into m_built, so its range is checked before either use.
 */
#include "viewport/CViewportTextures.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <wx/image.h>

#include "feature/CAppException.h"
#include "shell/CApp.h"
#include "shell/CAppVars.h"

namespace {

void CheckId(int id, const char* function, int line) {
  if (id < CViewportTextures::kChecker || id > CViewportTextures::kUserImage) {
    throw CAppException(function, "CViewportTextures", line);
  }
}

const wxImage& ImageOf(CApp& app, int id) {
  switch (id) {
    case CViewportTextures::kChecker:
      return app.GetDefaultTexture();
    case CViewportTextures::kNumberedGrid:
      return app.GetNumberedGridImage();
    default:
      return app.GetUserTextureImage();
  }
}

}  // namespace

bool CViewportTextures::IsBuilt(int id) const {
  CheckId(id, __PRETTY_FUNCTION__, __LINE__);
  // A newer user image outdates the texture even though its flag stays true: built at generation 3
  // with the application now at 4, this returns false and Select uploads again.
  if (id == kUserImage && m_userImageBuilt != m_app.GetUserTextureGeneration()) {
    return false;
  }
  return m_built[static_cast<size_t>(id)];
}

void CViewportTextures::Build(int id) {
  CheckId(id, __PRETTY_FUNCTION__, __LINE__);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(id));
  const wxImage& image = ImageOf(m_app, id);
  if (!image.IsOk()) return;
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  // The image's rows are packed RGB of any width.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Only RGB goes up: with an alpha channel the texture has four components,
  // all opaque.
  gluBuild2DMipmaps(GL_TEXTURE_2D, image.HasAlpha() ? 4 : 3, image.GetWidth(), image.GetHeight(),
                    GL_RGB, GL_UNSIGNED_BYTE, image.GetData());
}

void CViewportTextures::Select(int id, bool lighting) {
  CheckId(id, __PRETTY_FUNCTION__, __LINE__);
  m_selected = id;
  if (!IsBuilt(id)) {
    Build(id);
    // Set even when Build found no valid image, so a missing one is not retried at each selection.
    m_built[static_cast<size_t>(id)] = true;
    if (id == kUserImage) m_userImageBuilt = m_app.GetUserTextureGeneration();
  }
  m_app.GetVarsRef().GetIntRefByPath("Viewport.TextureID") = id;
  // The environment mode belongs to the texture unit, not the texture object, so it is set on
  // every selection.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE,
            id == kUserImage && lighting ? GL_REPLACE : GL_MODULATE);
  // Needed when the texture was already built, as Build, which also binds, was then skipped.
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(id));
}
