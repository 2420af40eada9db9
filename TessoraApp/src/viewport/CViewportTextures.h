#pragma once

#include <array>

class CApp;

// The textures of one viewport canvas: 0 the grey checker, 1 the numbered
// grid, 2 the user's image (CApp holds the images). The ids are the GL
// texture names themselves (no name generation; 0 is the default texture
// object). Each is defined from its image at its first selection, and the
// user texture again after a new image was loaded. Uploads are opaque RGB
// with mipmaps; an image that is not there defines nothing and is not tried
// again on this canvas.
//
// GUI thread, with the canvas's GL context current (the canvas makes it
// current before calling in).
class CViewportTextures {
 public:
  static constexpr int kChecker = 0;
  static constexpr int kNumberedGrid = 1;
  static constexpr int kUserImage = 2;

  // The application holds the images and the user-interface state.
  explicit CViewportTextures(CApp& app) : m_app(app) {}

  // Defines texture `id` from its image. Another id throws CAppException.
  void Build(int id);
  // Builds the texture when it was not yet, records the choice (also as
  // "Vars.Viewport.TextureID"), sets the texture environment (the user image
  // replaces the lit colour when lighting is on, the others modulate it) and
  // binds it to GL_TEXTURE_2D.
  void Select(int id, bool lighting);

  int GetSelectedId() const { return m_selected; }
  bool IsBuilt(int id) const;

 private:
  CApp& m_app;
  std::array<bool, 3> m_built{};
  int m_selected = kChecker;
  // User-image generation of the application when texture 2 was built.
  unsigned m_userImageBuilt = 0;
};
