#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "feature/CVBO.h"
#include "value/cbox2d.h"

// The unit of geometry the viewports draw: one kind of primitive (1 triangles,
// 2 lines, 3 points; 0 none yet) with per-vertex 3D positions, UV positions
// (u, v, w: also the texture coordinates) and optional normals, any number of
// colour rows (one packed R, G, B, A word per vertex) and label rows (one text
// per primitive). The owner sets kind, slot and count with SetPrimitives and
// fills the arrays itself, or calls SetBox2D.
//
// Drawn with one glDrawArrays per set from buffer objects that are uploaded
// only when an array changed, or from the arrays themselves on a software
// renderer (EVertexArrayStorage). Display checks that the arrays it reads hold
// count x valence vertices and draws nothing otherwise (GL would read past
// them). GUI thread only, with the viewport's GL context current for Display.
class CDispPrimSet {
 public:
  // Bits of the modes Display takes; others are ignored.
  enum DISPLAYMODES : unsigned {
    DISPLAY_UV = 0x2,        // UV positions instead of the 3D positions
    DISPLAY_TEXTURED = 0x4,  // triangles: UV positions as texture coordinates
    DISPLAY_LABELS = 0x8,    // the label row first, then the primitives
    DISPLAY_LABELS_ONLY = 0x10
  };

  CDispPrimSet() = default;
  CDispPrimSet(const CDispPrimSet& other);
  CDispPrimSet& operator=(const CDispPrimSet& other);
  CDispPrimSet(CDispPrimSet&&) noexcept = default;
  CDispPrimSet& operator=(CDispPrimSet&&) noexcept = default;
  virtual ~CDispPrimSet() = default;

  void SetPrimitives(int kind, int slot, int count);
  // Refills the UV positions with a box in the plane z = 0: kind 2 its four
  // outline segments (corner i to i + 1), kind 1 the triangles (0, 1, 2) and
  // (0, 2, 3); any other kind changes nothing. The 3D positions stay.
  void SetBox2D(int kind, const NTZR::CBox2D& box);

  // Vertices per primitive: 3, 2 or 1 by kind; any other kind throws
  // CAppException.
  unsigned Valence() const;

  // Draws the labels of the label row (modes 0x8 or 0x10) and then, unless
  // 0x10, the primitives, with colours from the colour row when it exists and
  // is not empty. Returns false, drawing nothing, when an array it would read
  // holds fewer than count x valence vertices (reported once per change of
  // the set through the error log). Throws CAppException for a kind other than
  // 1, 2 or 3.
  bool Display(unsigned modes, unsigned colourRow, unsigned labelRow) const;
  // Draws only the vertex ranges [firsts[i], firsts[i] + counts[i]) (no
  // labels), in one call, with the same checks of the whole set's arrays.
  bool DisplayRanges(unsigned modes, unsigned colourRow, const std::vector<int>& firsts,
                     const std::vector<int>& counts) const;

  int GetKind() const { return m_kind; }
  int GetSlot() const { return m_slot; }
  unsigned GetCount() const { return m_count; }
  // Grows with every change of kind, slot or count and with every write to
  // an array or row through this set.
  std::uint64_t GetChangeCounter() const;

  CVBO<float>& GetPositions3D() { return m_positions3D; }
  CVBO<float>& GetPositionsUV() { return m_positionsUV; }
  CVBO<float>& GetNormals() { return m_normals; }
  const CVBO<float>& GetPositions3D() const { return m_positions3D; }
  const CVBO<float>& GetPositionsUV() const { return m_positionsUV; }
  const CVBO<float>& GetNormals() const { return m_normals; }
  std::vector<CVBO<unsigned>>& GetColourRows() { return m_colourRows; }
  const std::vector<CVBO<unsigned>>& GetColourRows() const { return m_colourRows; }
  std::vector<std::vector<std::string>>& GetLabelRows() {
    ++m_labelChanges;
    return m_labelRows;
  }
  const std::vector<std::vector<std::string>>& GetLabelRows() const { return m_labelRows; }

  // The UV positions are the 3D ones (a mesh read without UVs keeps its
  // positions as UVWs): draws then read the 3D array in place of the UV
  // array, which the owner may leave empty. Off by default and after
  // SetBox2D.
  void SetUVsFrom3D(bool fromPositions3D);
  bool AreUVsFrom3D() const { return m_uvsFrom3D; }
  // The array that holds the UV positions the set draws.
  const CVBO<float>& GetDrawnPositionsUV() const;

 private:
  const CVBO<float>& PositionsFor(unsigned modes) const;
  const CVBO<unsigned>* ColoursFor(unsigned colourRow) const;
  bool ArraysHoldEveryVertex(unsigned modes, const CVBO<unsigned>* colours) const;
  void ReportShortArrays() const;
  void DrawLabels(unsigned modes, unsigned labelRow) const;
  // Binds the arrays the modes read, draws, and unbinds them: draw is
  // called with the mode of the kind.
  template <typename Draw>
  void DrawPrimitives(unsigned modes, const CVBO<unsigned>* colours, Draw draw) const;

  std::vector<CVBO<unsigned>> m_colourRows;
  std::vector<std::vector<std::string>> m_labelRows;
  CVBO<float> m_positions3D;
  CVBO<float> m_positionsUV;
  CVBO<float> m_normals;
  int m_slot = 0;
  int m_kind = 0;
  unsigned m_count = 0;
  bool m_uvsFrom3D = false;
  std::uint64_t m_fieldChanges = 0;
  std::uint64_t m_labelChanges = 0;
  // Change counter at the last short-array report, so a set drawn every
  // frame says it once.
  mutable std::uint64_t m_reportedAt = 0;
};

// The width in pixels of the text in a GLUT bitmap font (freeglut's font
// handles: GLUT_BITMAP_HELVETICA_10 ...): the sum of its glyph widths.
int GetBitmapTextWidth(void* font, const std::string& text);

// freeglut ends the process on a font call made before glutInit, and glutInit
// needs the display the toolkit opened: the first call initialises it with a
// dummy command line, later calls do nothing. GUI thread.
void EnsureGlutInitialised();
