/*
 * Draws triangles, lines or points through fixed-function client vertex arrays. Display and
 * DisplayRanges take the same path: they refuse an undrawable kind, pick the colour row, compare
 * the array sizes with count x valence, and pass DrawPrimitives a callable that issues the
 * glDrawArrays calls once the arrays are bound. PositionsFor, ColoursFor and GetDrawnPositionsUV
 * choose the arrays both for that check and for the binding, so the two must stay in step. The
 * setters feed a change counter that also limits the error report to one per state of the set.
 */
#include "feature/CDispPrimSet.h"

// Has to precede the GL headers, freeglut.h included, since that one pulls in gl.h: without it
// glBindBuffer is not declared.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/freeglut.h>
#include <GL/gl.h>

#include <sstream>

#include "feature/CAppException.h"
#include "feature/CAppHost.h"

namespace {

constexpr int kTriangles = 1;
constexpr int kLines = 2;
constexpr int kPoints = 3;

bool IsDrawableKind(int kind) { return kind == kTriangles || kind == kLines || kind == kPoints; }

// Anything that is neither triangles nor lines maps to points, so callers check the kind with
// IsDrawableKind first.
GLenum ModeOfKind(int kind) {
  return kind == kTriangles ? GL_TRIANGLES : kind == kLines ? GL_LINES : GL_POINTS;
}

// A 3-float vertex of the array.
struct SPoint {
  float x, y, z;
};
// Positions are packed three floats to a vertex: vertex 4 is read from floats 12, 13 and 14. There
// is no bounds check here; DrawLabels relies on the one Display has made.
SPoint VertexOf(const CVBO<float>& positions, std::uint64_t vertex) {
  const std::uint32_t at = static_cast<std::uint32_t>(vertex * 3);
  return {positions[at], positions[at + 1], positions[at + 2]};
}

// Where label j of a line sits between its two ends: spread over ten steps
// so that labels of neighbouring edges do not stack.
SPoint LineLabelPoint(const SPoint& a, const SPoint& b, unsigned j) {
  // t is the weight of end a. Label 0 gets t = 0.25, three quarters of the way towards b, label 9
  // gets 0.70, and label 10 is back at 0.25.
  const float t = 0.25f + 0.5f * static_cast<float>(j % 10) / 10.0f;
  return {t * a.x + (1 - t) * b.x, t * a.y + (1 - t) * b.y, t * a.z + (1 - t) * b.z};
}

// The same for triangles, with barycentric weights around the centroid.
SPoint TriangleLabelPoint(const SPoint& v0, const SPoint& v1, const SPoint& v2, unsigned j) {
  double b = 0.33333333 + 0.33333 * static_cast<double>((j + 5) % 10) / 10.0;
  double c = 0.33333333 + 0.33333 * static_cast<double>(j % 10) / 10.0;
  // Taking half of the excess from both weights brings b + c down to two thirds and leaves one
  // third for a. For j = 0, b = 0.5 and c = 0.333 are over by 0.167, so they become 0.417 and
  // 0.25.
  if (b + c > 0.66666) {
    const double excess = (b + c - 0.66666) / 2;
    b -= excess;
    c -= excess;
  }
  const double a = 1 - b - c;
  return {static_cast<float>(c * v0.x + b * v1.x + a * v2.x),
          static_cast<float>(c * v0.y + b * v1.y + a * v2.y),
          static_cast<float>(c * v0.z + b * v1.z + a * v2.z)};
}

}  // namespace

// m_reportedAt is left out, so it starts at 0 and the copy makes its own short-array report.
CDispPrimSet::CDispPrimSet(const CDispPrimSet& other)
    : m_colourRows(other.m_colourRows),
      m_labelRows(other.m_labelRows),
      m_positions3D(other.m_positions3D),
      m_positionsUV(other.m_positionsUV),
      m_normals(other.m_normals),
      m_slot(other.m_slot),
      m_kind(other.m_kind),
      m_count(other.m_count),
      m_uvsFrom3D(other.m_uvsFrom3D),
      m_fieldChanges(other.m_fieldChanges),
      m_labelChanges(other.m_labelChanges) {}

// The change counts of the other set are not taken over. This set's own counts are raised instead,
// so that the assignment itself registers as a change of fields and labels.
CDispPrimSet& CDispPrimSet::operator=(const CDispPrimSet& other) {
  if (this != &other) {
    m_colourRows = other.m_colourRows;
    m_labelRows = other.m_labelRows;
    m_positions3D = other.m_positions3D;
    m_positionsUV = other.m_positionsUV;
    m_normals = other.m_normals;
    m_slot = other.m_slot;
    m_kind = other.m_kind;
    m_count = other.m_count;
    m_uvsFrom3D = other.m_uvsFrom3D;
    ++m_fieldChanges;
    ++m_labelChanges;
  }
  return *this;
}

void CDispPrimSet::SetPrimitives(int kind, int slot, int count) {
  // Each comparison adds 1 when its field differs, so the old values must still be in place here.
  // Setting the same three values again leaves the counter alone.
  m_fieldChanges += (m_kind != kind) + (m_slot != slot) + (m_count != static_cast<unsigned>(count));
  m_kind = kind;
  m_slot = slot;
  m_count = static_cast<unsigned>(count);
}

void CDispPrimSet::SetBox2D(int kind, const NTZR::CBox2D& box) {
  if (kind != kLines && kind != kTriangles) return;
  // Outline: corner i to corner i + 1; filled: the fan (0, 1, 2), (0, 2, 3).
  static constexpr unsigned kOutline[] = {0, 1, 1, 2, 2, 3, 3, 0};
  // Both tables list corner numbers in drawing order: 8 entries make 4 segments, 6 entries make 2
  // triangles, which is the count passed to SetPrimitives below.
  static constexpr unsigned kFill[] = {0, 1, 2, 0, 2, 3};
  const unsigned* corners = kind == kLines ? kOutline : kFill;
  const unsigned cornerCount = kind == kLines ? 8 : 6;
  // Were the flag left on, draws would go on reading the 3D array and the box would not show.
  SetUVsFrom3D(false);
  m_positionsUV.Resize(0);
  for (unsigned i = 0; i < cornerCount; ++i) {
    const NTZR::CVector2 corner = box.GetCorner(corners[i]);
    m_positionsUV.AddPoint2D(corner.x, corner.y);
  }
  SetPrimitives(kind, 0, static_cast<int>(cornerCount / (kind == kLines ? 2 : 3)));
}

unsigned CDispPrimSet::Valence() const {
  switch (m_kind) {
    case kTriangles:
      return 3;
    case kLines:
      return 2;
    case kPoints:
      return 1;
    default:
      throw CAppException(__PRETTY_FUNCTION__, "CDispPrimSet", __LINE__);
  }
}

// Sums the set's own counts and the array versions, so a change in one part is enough to move the
// total. Label rows count when the mutable getter hands them out, not when they are written: fetch
// them again for each round of edits.
std::uint64_t CDispPrimSet::GetChangeCounter() const {
  std::uint64_t counter = m_fieldChanges + m_labelChanges + m_positions3D.GetVersion() +
                          m_positionsUV.GetVersion() + m_normals.GetVersion();
  for (const auto& row : m_colourRows) counter += row.GetVersion();
  return counter;
}

bool CDispPrimSet::Display(unsigned modes, unsigned colourRow, unsigned labelRow) const {
  if (!IsDrawableKind(m_kind)) throw CAppException(__PRETTY_FUNCTION__, "CDispPrimSet", __LINE__);
  const bool labelsOnly = (modes & DISPLAY_LABELS_ONLY) != 0;
  // With labels only, no colours are read, so a short colour row must not stop the labels from
  // being drawn.
  const CVBO<unsigned>* colours = labelsOnly ? nullptr : ColoursFor(colourRow);
  if (!ArraysHoldEveryVertex(modes, colours)) {
    ReportShortArrays();
    return false;
  }
  if (modes & (DISPLAY_LABELS | DISPLAY_LABELS_ONLY)) DrawLabels(modes, labelRow);
  if (!labelsOnly) {
    DrawPrimitives(modes, colours, [this](GLenum mode) {
      glDrawArrays(mode, 0, static_cast<GLsizei>(m_count * Valence()));
    });
  }
  return true;
}

bool CDispPrimSet::DisplayRanges(unsigned modes, unsigned colourRow, const std::vector<int>& firsts,
                                 const std::vector<int>& counts) const {
  if (!IsDrawableKind(m_kind)) throw CAppException(__PRETTY_FUNCTION__, "CDispPrimSet", __LINE__);
  if (firsts.size() != counts.size()) {
    throw CAppException(__PRETTY_FUNCTION__, "CDispPrimSet", __LINE__);
  }
  // The size check covers the set's full count x valence vertices, not the ranges. The caller
  // keeps every range inside that span.
  const CVBO<unsigned>* colours = ColoursFor(colourRow);
  if (!ArraysHoldEveryVertex(modes, colours)) {
    ReportShortArrays();
    return false;
  }
  if (firsts.empty()) return true;
  DrawPrimitives(modes, colours, [&](GLenum mode) {
    // A software GL driver bins every primitive of a frame before it draws
    // any: flushing now and then keeps that store to a slice of a large set.
    constexpr long kFlushVertices = 1 << 14;
    long sinceFlush = 0;
    for (std::size_t i = 0; i < firsts.size(); ++i) {
      glDrawArrays(mode, firsts[i], counts[i]);
      sinceFlush += counts[i];
      // With ranges of 6000 vertices the flush comes after the third, at 18000 against a limit of
      // 16384. No flush follows the last range, as nothing is left to split off.
      if (sinceFlush >= kFlushVertices && i + 1 < firsts.size()) {
        glFlush();
        sinceFlush = 0;
      }
    }
  });
  return true;
}

void CDispPrimSet::SetUVsFrom3D(bool fromPositions3D) {
  m_fieldChanges += m_uvsFrom3D != fromPositions3D;
  m_uvsFrom3D = fromPositions3D;
}

const CVBO<float>& CDispPrimSet::GetDrawnPositionsUV() const {
  return m_uvsFrom3D ? m_positions3D : m_positionsUV;
}

const CVBO<float>& CDispPrimSet::PositionsFor(unsigned modes) const {
  return (modes & DISPLAY_UV) ? GetDrawnPositionsUV() : m_positions3D;
}

// Null stands for no usable colour row, and DrawPrimitives then leaves the colour array off, so
// the current GL colour applies.
const CVBO<unsigned>* CDispPrimSet::ColoursFor(unsigned colourRow) const {
  if (colourRow >= m_colourRows.size() || m_colourRows[colourRow].IsEmpty()) return nullptr;
  return &m_colourRows[colourRow];
}

bool CDispPrimSet::ArraysHoldEveryVertex(unsigned modes, const CVBO<unsigned>* colours) const {
  // Widened to 64 bits before multiplying, so a huge count cannot wrap round and pass. Ten
  // triangles need 30 vertices: 90 floats of positions and 30 colour words.
  const std::uint64_t vertices = static_cast<std::uint64_t>(m_count) * Valence();
  const auto holds = [vertices](const auto& array, std::uint64_t perVertex) {
    return array.GetSize() >= vertices * perVertex;
  };
  if (!holds(PositionsFor(modes), 3)) return false;
  if (colours != nullptr && !holds(*colours, 1)) return false;
  // Texture coordinates and normals are tested for triangles alone because DrawPrimitives binds
  // them for no other kind. An array newly bound there needs its test here.
  if (m_kind == kTriangles && (modes & DISPLAY_TEXTURED) && !holds(GetDrawnPositionsUV(), 3)) {
    return false;
  }
  if (m_kind == kTriangles && !m_normals.IsEmpty() && !holds(m_normals, 3)) return false;
  return true;
}

void CDispPrimSet::ReportShortArrays() const {
  const std::uint64_t counter = GetChangeCounter();
  // An unchanged counter means this state has been reported already. Any counted change to the set
  // allows one more report.
  if (m_reportedAt == counter) return;
  m_reportedAt = counter;
  std::ostringstream text;
  text << "Display set not drawn: " << m_count << " primitives need " << m_count * Valence()
       << " vertices, its arrays hold fewer";
  if (HasAppHost()) GetAppHost().LogError(text.str());
}

void CDispPrimSet::DrawLabels(unsigned modes, unsigned labelRow) const {
  // A label row that is absent or does not hold exactly one text per primitive is skipped quietly,
  // and Display still goes on to the primitives.
  if (labelRow >= m_labelRows.size() || m_labelRows[labelRow].size() != m_count) return;
  EnsureGlutInitialised();
  const CVBO<float>& positions = PositionsFor(modes);
  const std::vector<std::string>& labels = m_labelRows[labelRow];
  const unsigned valence = Valence();
  for (unsigned j = 0; j < m_count; ++j) {
    const std::uint64_t first = static_cast<std::uint64_t>(j) * valence;
    SPoint at = VertexOf(positions, first);
    if (m_kind == kLines) {
      at = LineLabelPoint(at, VertexOf(positions, first + 1), j);
    } else if (m_kind == kTriangles) {
      at =
          TriangleLabelPoint(at, VertexOf(positions, first + 1), VertexOf(positions, first + 2), j);
    }
    // GL drops bitmaps while the raster position is invalid, so a label whose anchor is clipped
    // vanishes as a whole.
    glRasterPos3f(at.x, at.y, at.z);
    for (const char character : labels[j]) {
      // The cast keeps bytes above 127 from turning into negative glyph codes where char is
      // signed.
      glutBitmapCharacter(GLUT_BITMAP_HELVETICA_10, static_cast<unsigned char>(character));
    }
  }
}

template <typename Draw>
void CDispPrimSet::DrawPrimitives(unsigned modes, const CVBO<unsigned>* colours, Draw draw) const {
  // Arrays are enabled in this order and disabled in the reverse one.
  std::vector<GLenum> enabled;
  const auto enable = [&enabled](GLenum array) {
    glEnableClientState(array);
    enabled.push_back(array);
  };
  enable(GL_VERTEX_ARRAY);
  if (colours != nullptr) {
    enable(GL_COLOR_ARRAY);
    // A gl...Pointer call records the buffer bound at that moment, so each BindForDraw has to stay
    // paired with its own pointer call.
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours->BindForDraw());
  }
  glVertexPointer(3, GL_FLOAT, 0, PositionsFor(modes).BindForDraw());
  if (m_kind == kTriangles) {
    if (modes & DISPLAY_TEXTURED) {
      enable(GL_TEXTURE_COORD_ARRAY);
      glTexCoordPointer(3, GL_FLOAT, 0, GetDrawnPositionsUV().BindForDraw());
    }
    if (!m_normals.IsEmpty()) {
      enable(GL_NORMAL_ARRAY);
      glNormalPointer(GL_FLOAT, 0, m_normals.BindForDraw());
    }
  }
  // The pointers above have already recorded their buffers, so unbinding does not disturb the
  // draw. It keeps later pointer calls elsewhere from being taken as offsets into the last buffer.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  draw(ModeOfKind(m_kind));
  // An array left enabled would make the next draw read this set's pointers.
  for (auto array = enabled.rbegin(); array != enabled.rend(); ++array) {
    glDisableClientState(*array);
  }
}

int GetBitmapTextWidth(void* font, const std::string& text) {
  EnsureGlutInitialised();
  int width = 0;
  for (const char character : text)
    width += glutBitmapWidth(font, static_cast<unsigned char>(character));
  return width;
}

void EnsureGlutInitialised() {
  // freeglut answers this query even before glutInit, and a second glutInit would end the process.
  if (glutGet(GLUT_INIT_STATE)) return;
  int argc = 1;
  char name[] = "Tessora";
  char* argv[] = {name, nullptr};
  glutInit(&argc, argv);
}
