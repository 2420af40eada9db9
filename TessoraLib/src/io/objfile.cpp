#include "io/objfile.h"

#include <omp.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "io/atomicfilewriter.h"
#include "io/materiallibrary.h"
#include "platform/fileservice.h"
#include "value/cex.h"
#include "value/cval.h"

namespace NTZR {

namespace {

constexpr std::uint32_t kAbsentId = CMeshIO::kAbsentID;
constexpr std::string_view kPropertiesTag = "#TZRPROPERTIES_02 ";

// Files below this size are read on one thread; above it every thread gets
// several pieces of at least this size, so that uneven pieces even out.
constexpr std::size_t kParallelReadBytes = std::size_t{512} << 10;
constexpr std::size_t kMinChunkBytes = std::size_t{64} << 10;
constexpr int kChunksPerThread = 4;
// Files are read from disk in blocks of this size, on all threads.
constexpr std::size_t kReadBlockBytes = std::size_t{8} << 20;
// Writers format this many elements per piece of text, reserving room for
// lines of typical length first.
constexpr std::size_t kWriteBlock = 16384;
constexpr std::size_t kVectorLineBytes = 40;
constexpr std::size_t kLongVectorLineBytes = 80;
constexpr std::size_t kFaceLineBytes = 40;

// ---- Scanning numbers ---------------------------------------------------------

// The white space of scanf's conversions in the "C" locale.
bool IsScanSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// "%d": white space, an optional sign, at least one digit. Saturates instead
// of overflowing, so that a huge index is simply out of range.
bool ScanInt(const char*& p, const char* end, std::int32_t& value) {
  const char* q = p;
  while (q != end && IsScanSpace(*q)) ++q;
  bool negative = false;
  if (q != end && (*q == '+' || *q == '-')) {
    negative = *q == '-';
    ++q;
  }
  if (q == end || *q < '0' || *q > '9') return false;
  constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
  std::int64_t magnitude = 0;
  for (; q != end && *q >= '0' && *q <= '9'; ++q) {
    if (magnitude <= kLargest) magnitude = magnitude * 10 + (*q - '0');
  }
  magnitude = std::min(magnitude, kLargest);
  value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  p = q;
  return true;
}

// Whether the decimal text of a number too large or too small for a double
// is too small: the power of ten of its first non-zero digit, exponent
// included, is negative. A fraction with hundreds of zeros is tiny, not huge.
bool IsUnderflow(std::string_view text) {
  std::int64_t power = 0;
  bool seenPoint = false;
  bool seenDigit = false;
  std::size_t i = 0;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    const char c = text[i];
    if (c == '.') {
      seenPoint = true;
    } else if (!seenDigit && c == '0') {
      if (seenPoint) --power;
    } else if (!seenDigit) {
      seenDigit = true;
      if (seenPoint) --power;
    } else if (!seenPoint) {
      ++power;
    }
  }
  std::int64_t exponent = 0;
  if (i + 1 < text.size()) {
    std::size_t j = i + 1;
    const bool negative = text[j] == '-';
    if (text[j] == '-' || text[j] == '+') ++j;
    // Saturates: beyond a billion the sign alone decides.
    for (; j < text.size() && exponent < 1000000000; ++j)
      exponent = exponent * 10 + (text[j] - '0');
    if (negative) exponent = -exponent;
  }
  return power + exponent < 0;
}

// "%lf": white space, then a decimal number (with sign, exponent, "inf" or
// "nan"). A value beyond the double range reads as an infinity when it is too
// large and as 0 when it is too small.
bool ScanReal(const char*& p, const char* end, double& value) {
  const char* q = p;
  while (q != end && IsScanSpace(*q)) ++q;
  bool negative = false;
  if (q != end && (*q == '+' || *q == '-')) {
    negative = *q == '-';
    ++q;
  }
  // from_chars takes no sign of its own but '-', and '-' after a sign is not
  // a number.
  if (q != end && (*q == '+' || *q == '-')) return false;
  double magnitude = 0.0;
  const std::from_chars_result result = std::from_chars(q, end, magnitude);
  if (result.ec == std::errc::invalid_argument) return false;
  if (result.ec == std::errc::result_out_of_range) {
    const std::string_view text(q, static_cast<std::size_t>(result.ptr - q));
    magnitude = IsUnderflow(text) ? 0.0 : std::numeric_limits<double>::infinity();
  }
  value = negative ? -magnitude : magnitude;
  p = result.ptr;
  return true;
}

// Up to `count` numbers after the keyword; returns how many were read. Those
// not read keep their value.
int ScanReals(std::string_view text, double* values, int count) {
  const char* p = text.data();
  const char* end = p + text.size();
  int read = 0;
  while (read < count && ScanReal(p, end, values[read])) ++read;
  return read;
}

// ---- Lines --------------------------------------------------------------------

// Whether the raw line [start, feed) ends with a backslash that continues it,
// a carriage return before the feed aside.
bool EndsWithBackslash(const char* start, const char* feed) {
  if (feed != start && feed[-1] == '\r') --feed;
  return feed != start && feed[-1] == '\\';
}

// Logical lines of a piece of the file. A carriage return before the line
// feed is not part of the line. A line that ends with a backslash, when more
// input follows, loses it and gets the next line appended; this happens once
// per line, so a backslash at the end of the appended text stays. Comments
// (the property line among them) are never continued: a Windows path at the
// end of one is text, not a request to swallow the next statement.
class CLineCursor {
 public:
  CLineCursor(const char* begin, const char* end, const char* fileEnd)
      : m_position(begin),
        m_end(end),
        m_fileEnd(fileEnd),
        m_mayContinue(std::memchr(begin, '\\', static_cast<std::size_t>(end - begin)) != nullptr) {}

  // joined holds a line made from two; it is reused from line to line.
  bool Next(std::string_view& line, std::string& joined) {
    if (m_position >= m_end) return false;
    m_lineStart = m_position;
    line = TakeRawLine();
    if (!m_mayContinue) return true;
    if (line.empty() || line.back() != '\\' || line.front() == '#') return true;
    if (m_position >= m_fileEnd) {
      // The last line continues into nothing: the backslash goes, the line
      // stays as it was written before it.
      line.remove_suffix(1);
      return true;
    }
    joined.assign(line.substr(0, line.size() - 1));
    joined.append(TakeRawLine());
    line = joined;
    return true;
  }

  // Where the line last returned by Next begins in the file.
  const char* LineStart() const { return m_lineStart; }

 private:
  std::string_view TakeRawLine() {
    const char* start = m_position;
    const void* feed = std::memchr(start, '\n', static_cast<std::size_t>(m_fileEnd - start));
    const char* stop = feed != nullptr ? static_cast<const char*>(feed) : m_fileEnd;
    m_position = feed != nullptr ? stop + 1 : m_fileEnd;
    if (stop != start && stop[-1] == '\r') --stop;
    return {start, static_cast<std::size_t>(stop - start)};
  }

  const char* m_position;
  const char* m_lineStart = nullptr;
  const char* m_end;
  const char* m_fileEnd;
  bool m_mayContinue;
};

bool StartsWith(std::string_view line, std::string_view prefix) {
  return line.size() >= prefix.size() && line.compare(0, prefix.size(), prefix) == 0;
}

// Blanks separate the keyword and the corners of a line: runs of spaces and
// tabs alike, as other readers and writers take them.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Whether the line starts with the one-letter keyword and a blank.
bool IsOneLetterKeyword(std::string_view line, char keyword) {
  return line.size() >= 2 && line[0] == keyword && IsBlank(line[1]);
}

enum class ELineKind { Position, TextureVertex, Normal, Face, Other };

ELineKind ClassifyLine(std::string_view line) {
  if (line.size() >= 2) {
    if (line[0] == 'v') {
      if (IsBlank(line[1])) return ELineKind::Position;
      if (line[1] == 't') return ELineKind::TextureVertex;
      if (line[1] == 'n') return ELineKind::Normal;
    } else if (IsOneLetterKeyword(line, 'f')) {
      return ELineKind::Face;
    }
  }
  return ELineKind::Other;
}

// ---- Faces --------------------------------------------------------------------

// Calls f with every corner piece of a face line.
template <class F>
void ForEachCornerPiece(std::string_view line, F&& f) {
  const std::string_view text = line.size() > 2 ? line.substr(2) : std::string_view();
  std::size_t i = 0;
  const std::size_t size = text.size();
  for (;;) {
    while (i < size && IsBlank(text[i])) ++i;
    if (i == size || text[i] == '\r') return;
    const std::size_t start = i;
    while (i < size && !IsBlank(text[i])) ++i;
    f(text.substr(start, i - start));
  }
}

// Whether a face line names at least one corner; one that names none is
// left out of the record.
bool HasCornerPiece(std::string_view line) {
  // The first piece ForEachCornerPiece would give, without walking the rest.
  const std::size_t first =
      line.size() > 2 ? line.find_first_not_of(" \t", 2) : std::string_view::npos;
  return first != std::string_view::npos && line[first] != '\r';
}

// Scans one corner with the pattern of its form ("%d/%d/%d", "%d//%d",
// "%d/%d" or "%d"); scanning stops at the first mismatch.
SNodeVTNID ScanCorner(std::string_view piece, int format) {
  SNodeVTNID corner;
  const char* p = piece.data();
  const char* end = p + piece.size();
  const auto slash = [&]() {
    if (p == end || *p != '/') return false;
    ++p;
    return true;
  };
  if (!ScanInt(p, end, corner.V)) return corner;
  switch (format) {
    case OBJ_FACE_V_VT_VN:
      if (slash() && ScanInt(p, end, corner.T) && slash()) ScanInt(p, end, corner.N);
      break;
    case OBJ_FACE_V_VN:
      if (slash() && slash()) ScanInt(p, end, corner.N);
      break;
    case OBJ_FACE_V_VT:
      if (slash()) ScanInt(p, end, corner.T);
      break;
    default:
      break;
  }
  return corner;
}

// A file index against the count read so far: negative counts back from the
// end. A vertex index 0 names nothing and is rejected; a texture or normal
// index 0 means "not given" (the writers write an absent id as 0).
bool ResolveIndex(std::int32_t index, std::uint64_t countSoFar, bool zeroIsAbsent,
                  std::uint32_t& id) {
  if (index == 0) {
    id = kAbsentId;
    return zeroIsAbsent;
  }
  const std::int64_t oneBased =
      index < 0 ? index + static_cast<std::int64_t>(countSoFar) + 1 : index;
  if (oneBased < 1 || oneBased > static_cast<std::int64_t>(countSoFar)) return false;
  id = static_cast<std::uint32_t>(oneBased - 1);
  return true;
}

// ---- Parallel reading ---------------------------------------------------------

// A line that names something for a range of polygons, or the property line,
// in file order.
struct SNamedLine {
  enum EKind : char { MaterialLibrary, Material, Object, Smoothing, Group, Properties };
  EKind Kind;
  std::uint32_t Key;  // polygons read before the line
  std::string Text;
};

// A piece of the file that starts at the beginning of a logical line.
struct SChunk {
  const char* Begin = nullptr;
  const char* End = nullptr;

  // Counted by the first pass.
  std::uint64_t Positions = 0;
  std::uint64_t TextureVertices = 0;
  std::uint64_t Normals = 0;
  std::uint64_t Faces = 0;
  std::uint64_t FacesAfterOwnNormal = 0;  // faces after this piece's first "vn"
  std::uint64_t FacesWithoutCorners = 0;  // "f" lines that name no corner

  // Where the piece's elements go in the record (from the counts before it).
  std::uint64_t PositionOffset = 0;
  std::uint64_t TextureOffset = 0;
  std::uint64_t NormalOffset = 0;
  std::uint64_t FaceOffset = 0;
  std::uint64_t NormalPolygonOffset = 0;
  bool NormalsBefore = false;

  // Filled by the second pass: the reader code where the piece stopped, and
  // how much of each list it filled up to there.
  IMPORT_TASK_ERRORS Code = IMPORT_SUCCESS;
  const char* StopLine = nullptr;  // the start of the line that stopped the piece
  std::uint64_t PositionsRead = 0;
  std::uint64_t TextureVerticesRead = 0;
  std::uint64_t NormalsRead = 0;
  std::uint64_t PolygonsRead = 0;
  std::uint64_t UVPolygonsRead = 0;
  std::uint64_t NormalPolygonsRead = 0;
  bool CornersWithoutUV = false;
  std::uint64_t FacesWithRepeatedCorners = 0;
  std::uint64_t ShortFaces = 0;  // fewer than three corners, repeats collapsed
  std::vector<SNamedLine> NamedLines;
  std::exception_ptr Failure;
};

std::uint64_t NormalPolygonCount(const SChunk& chunk) {
  return chunk.NormalsBefore ? chunk.Faces : chunk.FacesAfterOwnNormal;
}

// Splits [begin, end) into pieces that each start a logical line: a piece
// boundary follows a line that does not end with a backslash, so no
// continuation crosses it.
std::vector<SChunk> SplitIntoChunks(const char* begin, const char* end) {
  const std::size_t size = static_cast<std::size_t>(end - begin);
  std::size_t pieces = 1;
  if (size >= kParallelReadBytes) {
    const std::size_t wanted =
        static_cast<std::size_t>(std::max(omp_get_max_threads(), 1)) * kChunksPerThread;
    pieces = std::max<std::size_t>(1, std::min(wanted, size / kMinChunkBytes));
  }
  std::vector<SChunk> chunks;
  const char* start = begin;
  for (std::size_t k = 1; k < pieces; ++k) {
    const char* p = std::max(begin + size / pieces * k, start);
    const char* boundary = nullptr;
    while (p < end) {
      const char* feed =
          static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (feed == nullptr) break;
      const char* lineStart = feed;
      while (lineStart != begin && lineStart[-1] != '\n') --lineStart;
      if (!EndsWithBackslash(lineStart, feed)) {
        boundary = feed + 1;
        break;
      }
      p = feed + 1;
    }
    if (boundary == nullptr || boundary >= end) break;
    if (boundary <= start) continue;
    chunks.push_back(SChunk{});
    chunks.back().Begin = start;
    chunks.back().End = boundary;
    start = boundary;
  }
  chunks.push_back(SChunk{});
  chunks.back().Begin = start;
  chunks.back().End = end;
  return chunks;
}

void CountChunk(SChunk& chunk, const char* fileEnd) {
  CLineCursor cursor(chunk.Begin, chunk.End, fileEnd);
  std::string joined;
  std::string_view line;
  bool ownNormal = false;
  while (cursor.Next(line, joined)) {
    switch (ClassifyLine(line)) {
      case ELineKind::Position:
        ++chunk.Positions;
        break;
      case ELineKind::TextureVertex:
        ++chunk.TextureVertices;
        break;
      case ELineKind::Normal:
        ++chunk.Normals;
        ownNormal = true;
        break;
      case ELineKind::Face:
        if (!HasCornerPiece(line)) {
          ++chunk.FacesWithoutCorners;
          break;
        }
        ++chunk.Faces;
        if (ownNormal) ++chunk.FacesAfterOwnNormal;
        break;
      case ELineKind::Other:
        break;
    }
  }
}

// The lists that the second pass fills, sized from the counts of the first.
struct STargets {
  CVector3* Positions;
  CVector3* Normals;
  CVector3* TextureVertices;
  CMVector<4, std::uint32_t>* Polygons;
  CMVector<4, std::uint32_t>* UVPolygons;
  CMVector<4, std::uint32_t>* NormalPolygons;
};

// A line that is neither an element, a face nor the property line.
void ReadNamedLine(std::string_view line, std::uint32_t polygonsSoFar, SChunk& chunk) {
  SNamedLine::EKind kind;
  std::size_t nameStart;
  if (StartsWith(line, "mtllib")) {
    kind = SNamedLine::MaterialLibrary;
    nameStart = 7;
  } else if (StartsWith(line, "usemtl")) {
    kind = SNamedLine::Material;
    nameStart = 7;
  } else if (IsOneLetterKeyword(line, 'o')) {
    kind = SNamedLine::Object;
    nameStart = 2;
  } else if (IsOneLetterKeyword(line, 's')) {
    kind = SNamedLine::Smoothing;
    nameStart = 2;
  } else if (IsOneLetterKeyword(line, 'g')) {
    kind = SNamedLine::Group;
    nameStart = 2;
  } else {
    return;
  }
  // A bare "mtllib" or "usemtl" names nothing: an empty name. Names are kept
  // as written, so that a material file and its materials still match when
  // the file is written back.
  const std::string_view name = line.substr(std::min(nameStart, line.size()));
  chunk.NamedLines.push_back(SNamedLine{kind, polygonsSoFar, std::string(name)});
}

// Per-thread scratch for the corners of one face line, reused between lines.
struct SFaceScratch {
  std::vector<SNodeVTNID> Corners;
  std::vector<char> Keep;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> IdsAndCorners;
};

// Marks in keep the corners of polygon whose vertex no earlier corner names.
// Returns whether any corner repeats one before it.
bool MarkFirstCorners(const CMVector<4, std::uint32_t>& polygon, SFaceScratch& scratch) {
  const std::uint32_t count = polygon.size();
  scratch.Keep.assign(count, 1);
  bool repeats = false;
  constexpr std::uint32_t kLinearScanCorners = 16;
  if (count <= kLinearScanCorners) {
    for (std::uint32_t j = 1; j < count; ++j) {
      for (std::uint32_t i = 0; i < j && scratch.Keep[j] != 0; ++i) {
        if (polygon[i] == polygon[j]) scratch.Keep[j] = 0;
      }
      repeats = repeats || scratch.Keep[j] == 0;
    }
    return repeats;
  }
  // Long faces: sorted by vertex, then by corner, every run keeps its first.
  scratch.IdsAndCorners.clear();
  for (std::uint32_t j = 0; j < count; ++j) scratch.IdsAndCorners.emplace_back(polygon[j], j);
  std::sort(scratch.IdsAndCorners.begin(), scratch.IdsAndCorners.end());
  for (std::size_t k = 1; k < scratch.IdsAndCorners.size(); ++k) {
    if (scratch.IdsAndCorners[k].first != scratch.IdsAndCorners[k - 1].first) continue;
    scratch.Keep[scratch.IdsAndCorners[k].second] = 0;
    repeats = true;
  }
  return repeats;
}

// Keeps the corners that keep marks, in order.
void KeepMarkedCorners(CMVector<4, std::uint32_t>& corners, const std::vector<char>& keep) {
  std::uint32_t kept = 0;
  for (std::uint32_t j = 0; j < corners.size(); ++j) {
    if (keep[j] != 0) corners[kept++] = corners[j];
  }
  corners.Resize(kept);
}

// Reads one face line into the lists at the chunk's next slots. Returns the
// reader code; the counters in chunk say how far the lists were filled.
IMPORT_TASK_ERRORS ReadFace(std::string_view line, SChunk& chunk, bool normalsSeen,
                            const STargets& targets, SFaceScratch& scratch) {
  const int format = GetOBJFaceFormat(line);
  if (format == OBJ_FACE_MISFORMED) return IMPORT_MISFORMED_FACE;
  scratch.Corners.clear();
  ForEachCornerPiece(
      line, [&](std::string_view piece) { scratch.Corners.push_back(ScanCorner(piece, format)); });
  const std::uint32_t count = static_cast<std::uint32_t>(scratch.Corners.size());

  const std::uint64_t positionsSoFar = chunk.PositionOffset + chunk.PositionsRead;
  CMVector<4, std::uint32_t>& polygon = targets.Polygons[chunk.FaceOffset + chunk.PolygonsRead++];
  polygon.Resize(count, kAbsentId);
  for (std::uint32_t j = 0; j < count; ++j) {
    if (!ResolveIndex(scratch.Corners[j].V, positionsSoFar, false, polygon[j])) {
      return IMPORT_BAD_XYZ_ID;
    }
  }

  const std::uint64_t texturesSoFar = chunk.TextureOffset + chunk.TextureVerticesRead;
  CMVector<4, std::uint32_t>& uvPolygon =
      targets.UVPolygons[chunk.FaceOffset + chunk.UVPolygonsRead++];
  uvPolygon.Resize(count, kAbsentId);
  for (std::uint32_t j = 0; j < count; ++j) {
    if (!ResolveIndex(scratch.Corners[j].T, texturesSoFar, true, uvPolygon[j])) {
      return IMPORT_BAD_UVW_ID;
    }
    if (uvPolygon[j] == kAbsentId) chunk.CornersWithoutUV = true;
  }

  if (normalsSeen) {
    const std::uint64_t normalsSoFar = chunk.NormalOffset + chunk.NormalsRead;
    CMVector<4, std::uint32_t>& normalPolygon =
        targets.NormalPolygons[chunk.NormalPolygonOffset + chunk.NormalPolygonsRead++];
    normalPolygon.Resize(count, kAbsentId);
    for (std::uint32_t j = 0; j < count; ++j) {
      if (!ResolveIndex(scratch.Corners[j].N, normalsSoFar, true, normalPolygon[j])) {
        return IMPORT_BAD_NORMAL_ID;
      }
    }
  }
  // A corner that comes back to a vertex already passed makes a side of
  // no length or a polygon that crosses itself, which no triangulation
  // takes: the face keeps the first corner at each vertex. Faces left with
  // fewer than three corners are dropped after the read.
  if (MarkFirstCorners(polygon, scratch)) {
    ++chunk.FacesWithRepeatedCorners;
    KeepMarkedCorners(polygon, scratch.Keep);
    KeepMarkedCorners(uvPolygon, scratch.Keep);
    if (normalsSeen) {
      KeepMarkedCorners(
          targets.NormalPolygons[chunk.NormalPolygonOffset + chunk.NormalPolygonsRead - 1],
          scratch.Keep);
    }
  }
  if (polygon.size() < 3) ++chunk.ShortFaces;
  return IMPORT_SUCCESS;
}

void ParseChunk(SChunk& chunk, const char* fileEnd, const STargets& targets) {
  CLineCursor cursor(chunk.Begin, chunk.End, fileEnd);
  std::string joined;
  SFaceScratch scratch;
  std::string_view line;
  bool normalsSeen = chunk.NormalsBefore;
  while (cursor.Next(line, joined)) {
    switch (ClassifyLine(line)) {
      case ELineKind::Position: {
        double xyz[3] = {0.0, 0.0, 0.0};
        ScanReals(line.substr(1), xyz, 3);
        targets.Positions[chunk.PositionOffset + chunk.PositionsRead++].Set(xyz[0], xyz[1], xyz[2]);
        break;
      }
      case ELineKind::TextureVertex: {
        double uvw[3] = {0.0, 0.0, 0.0};
        const int read = ScanReals(line.substr(2), uvw, 3);
        CVector3& entry =
            targets.TextureVertices[chunk.TextureOffset + chunk.TextureVerticesRead++];
        if (read == 3) {
          entry.Set(uvw[0], uvw[1], uvw[2]);
        } else if (read == 2) {
          entry.Set(uvw[0], uvw[1], 0.0);
        } else {
          entry.Set(0.0, 0.0, 0.0);
        }
        break;
      }
      case ELineKind::Normal: {
        double xyz[3] = {0.0, 0.0, 0.0};
        ScanReals(line.substr(2), xyz, 3);
        targets.Normals[chunk.NormalOffset + chunk.NormalsRead++].Set(xyz[0], xyz[1], xyz[2]);
        normalsSeen = true;
        break;
      }
      case ELineKind::Face:
        if (!HasCornerPiece(line)) break;
        chunk.Code = ReadFace(line, chunk, normalsSeen, targets, scratch);
        if (chunk.Code != IMPORT_SUCCESS) {
          chunk.StopLine = cursor.LineStart();
          return;
        }
        break;
      case ELineKind::Other: {
        const auto polygonsSoFar =
            static_cast<std::uint32_t>(chunk.FaceOffset + chunk.PolygonsRead);
        if (StartsWith(line, kPropertiesTag)) {
          chunk.NamedLines.push_back(SNamedLine{SNamedLine::Properties, polygonsSoFar,
                                                std::string(line.substr(kPropertiesTag.size()))});
        } else {
          ReadNamedLine(line, polygonsSoFar, chunk);
        }
        break;
      }
    }
  }
}

// Reads the whole file; the problem when it cannot be opened or read. Large
// files are read in blocks on all threads, so that the fresh buffer's pages
// are first touched in parallel.
EFileProblem ReadWholeFile(const std::filesystem::path& path, std::unique_ptr<char[]>& data,
                           std::size_t& size) {
  CReadOnlyFile file;
  if (!file.Open(path)) return file.GetOpenProblem();
  size = file.GetSize();
  data.reset(new char[size + 1]);
  AdviseLargePages(data.get(), size);
  const std::size_t blocks = (size + kReadBlockBytes - 1) / kReadBlockBytes;
  bool good = true;
#pragma omp parallel for schedule(static) if (blocks > 1) reduction(&& : good)
  for (std::int64_t k = 0; k < static_cast<std::int64_t>(blocks); ++k) {
    const std::size_t offset = static_cast<std::size_t>(k) * kReadBlockBytes;
    good =
        file.ReadAt(data.get() + offset, std::min(kReadBlockBytes, size - offset), offset) && good;
  }
  return good ? EFileProblem::None : EFileProblem::ReadError;
}

// Whether the text holds anything but blank lines and comments.
bool HasStatements(const char* begin, const char* end) {
  bool lineStart = true;
  bool comment = false;
  for (const char* p = begin; p != end; ++p) {
    const char c = *p;
    if (c == '\n') {
      lineStart = true;
      comment = false;
    } else if (comment || c == ' ' || c == '\t' || c == '\r') {
      continue;
    } else if (lineStart && c == '#') {
      comment = true;
    } else {
      return true;
    }
  }
  return false;
}

// The 1-based number of the line that starts at lineStart.
std::uint64_t LineNumberAt(const char* begin, const char* lineStart) {
  return 1 + static_cast<std::uint64_t>(std::count(begin, lineStart, '\n'));
}

// Drops the polygons of fewer than three corners from the record's lists
// (a normal polygon belongs to each of the last faces) and closes the named
// lines' polygon keys up over them.
void DropShortFaces(std::vector<SChunk>& chunks, CMeshIO& record, CMeshIO::CUVSet& set) {
  const std::size_t faces = record.Polygons.size();
  const std::size_t firstWithNormals = faces - record.NormalPolygons.size();
  std::vector<std::uint32_t> keptBefore(faces + 1, 0);
  std::size_t kept = 0;
  std::size_t keptWithNormals = 0;
  for (std::size_t f = 0; f < faces; ++f) {
    keptBefore[f] = static_cast<std::uint32_t>(kept);
    if (record.Polygons[f].size() < 3) continue;
    if (kept != f) {
      record.Polygons[kept] = std::move(record.Polygons[f]);
      set.UVPolygons[kept] = std::move(set.UVPolygons[f]);
    }
    if (f >= firstWithNormals) {
      const std::size_t from = f - firstWithNormals;
      if (keptWithNormals != from) {
        record.NormalPolygons[keptWithNormals] = std::move(record.NormalPolygons[from]);
      }
      ++keptWithNormals;
    }
    ++kept;
  }
  keptBefore[faces] = static_cast<std::uint32_t>(kept);
  record.Polygons.resize(kept);
  set.UVPolygons.resize(kept);
  record.NormalPolygons.resize(keptWithNormals);
  for (SChunk& chunk : chunks) {
    for (SNamedLine& named : chunk.NamedLines) {
      named.Key = keptBefore[std::min<std::size_t>(named.Key, faces)];
    }
  }
}

// The faces whose repeated corners were collapsed, and those dropped for
// having fewer than three corners left, go into the warnings.
void NoteHealedFaces(std::vector<SChunk>& chunks, CMeshIO& record, CMeshIO::CUVSet& set,
                     SMeshReadNotes& note) {
  std::uint64_t repeated = 0;
  std::uint64_t dropped = 0;
  for (const SChunk& chunk : chunks) {
    repeated += chunk.FacesWithRepeatedCorners;
    dropped += chunk.ShortFaces;
  }
  if (repeated != 0) {
    note.Warnings.push_back(std::to_string(repeated) +
                            " face(s) came back to a vertex they had passed; each keeps its "
                            "first corner at every vertex.");
  }
  if (dropped == 0) return;
  DropShortFaces(chunks, record, set);
  note.Warnings.push_back(std::to_string(dropped) +
                          " face(s) with fewer than three different corners were left out.");
}

// Records the named lines in file order.
void ApplyNamedLines(const std::vector<SChunk>& chunks, std::size_t lastChunk, CMeshIO& record,
                     CMeshIO::CUVSet& set) {
  for (std::size_t k = 0; k <= lastChunk; ++k) {
    for (const SNamedLine& named : chunks[k].NamedLines) {
      switch (named.Kind) {
        case SNamedLine::MaterialLibrary:
          record.MaterialLibrary = named.Text;
          break;
        case SNamedLine::Material:
          record.Materials[named.Key] = named.Text;
          break;
        case SNamedLine::Object:
          record.Objects[named.Key] = named.Text;
          break;
        case SNamedLine::Smoothing:
          record.SmoothingGroups[named.Key] = named.Text;
          break;
        case SNamedLine::Group:
          // Groups named before the first face replace one another.
          if (named.Key == 0) record.Groups.clear();
          record.Groups[named.Key] = named.Text;
          break;
        case SNamedLine::Properties: {
          std::istringstream stream(named.Text);
          stream.imbue(std::locale::classic());
          set.Properties = CVal::ReadTyped(stream, nullptr);
          break;
        }
      }
    }
  }
}

template <class T>
void ResizeList(std::vector<T>& list, std::uint64_t size) {
  const auto count = static_cast<std::size_t>(size);
  if (count > list.capacity()) {
    list.reserve(count);
    AdviseLargePages(list.data(), count * sizeof(T));
  }
  list.resize(count);
}

// ---- Writing ------------------------------------------------------------------

// Shortest decimal digits of value and their decimal exponent (value =
// 0.d1d2d3... * 10^(exponent+1)); value must be finite.
int ShortestDigits(double value, char* digits, int& exponent) {
  char text[40];
  const std::to_chars_result result =
      std::to_chars(text, text + sizeof(text), value, std::chars_format::scientific);
  const char* p = text;
  const char* end = result.ptr;
  if (*p == '-') ++p;
  int count = 0;
  for (; p != end && *p != 'e'; ++p) {
    if (*p != '.') digits[count++] = *p;
  }
  exponent = 0;
  if (p != end) std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
  while (count > 1 && digits[count - 1] == '0') --count;
  return count;
}

// The text of a file index: id + 1, so an absent id is written as 0.
char* PutIndex(char* out, std::uint32_t id) {
  return std::to_chars(out, out + 16, static_cast<std::uint32_t>(id + 1u)).ptr;
}

// A growing text buffer with cheap appends.
class CTextBlock {
 public:
  void Reserve(std::size_t bytes) {
    if (m_text.size() - m_used < bytes) m_text.resize(std::max(m_text.size() * 2, m_used + bytes));
  }
  char* Cursor() { return m_text.data() + m_used; }
  void Advance(char* end) { m_used = static_cast<std::size_t>(end - m_text.data()); }
  void Append(std::string_view text) {
    Reserve(text.size());
    std::memcpy(Cursor(), text.data(), text.size());
    m_used += text.size();
  }
  void Line(std::string_view text) {
    Append(text);
    Append("\n");
  }
  std::string_view View() const { return {m_text.data(), m_used}; }

 private:
  std::string m_text;
  std::size_t m_used = 0;
};

// Formats count items in blocks on all threads; block k holds the text of
// items [k * kWriteBlock, ...). format(item, block) appends one item.
// Each block starts with room for typicalBytes per item.
template <class F>
std::vector<CTextBlock> FormatInBlocks(std::size_t count, std::size_t typicalBytes, F&& format) {
  const std::size_t blocks = (count + kWriteBlock - 1) / kWriteBlock;
  std::vector<CTextBlock> text(blocks);
  std::vector<std::exception_ptr> failures(blocks);
#pragma omp parallel for schedule(static) if (blocks > 1)
  for (std::int64_t k = 0; k < static_cast<std::int64_t>(blocks); ++k) {
    try {
      const std::size_t first = static_cast<std::size_t>(k) * kWriteBlock;
      const std::size_t last = std::min(count, first + kWriteBlock);
      text[static_cast<std::size_t>(k)].Reserve((last - first) * typicalBytes);
      for (std::size_t i = first; i < last; ++i) format(i, text[static_cast<std::size_t>(k)]);
    } catch (...) {
      failures[static_cast<std::size_t>(k)] = std::current_exception();
    }
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  return text;
}

// "%.20g" in the "C" locale.
char* FormatTwentyDigits(char* out, double value) {
  if (std::isnan(value)) return std::copy_n("nan", 3, out);
  return std::to_chars(out, out + 40, value, std::chars_format::general, 20).ptr;
}

// "prefix x y z", each number written by Format (at most 40 characters).
template <char* (*Format)(char*, double)>
void PutVectorLine(CTextBlock& block, std::string_view prefix, const CVector3& v) {
  block.Reserve(prefix.size() + 3 * 40 + 4);
  char* out = block.Cursor();
  out = std::copy(prefix.begin(), prefix.end(), out);
  out = Format(out, v.x);
  *out++ = ' ';
  out = Format(out, v.y);
  *out++ = ' ';
  out = Format(out, v.z);
  *out++ = '\n';
  block.Advance(out);
}

// The two number forms: the shortest exact text, and "%.20g".
constexpr auto PutShortestVectorLine = PutVectorLine<FormatOBJNumber>;
constexpr auto PutVectorLineTwentyDigits = PutVectorLine<FormatTwentyDigits>;

std::string HeaderLine() {
  return std::string("#File written by ") + "LIBTESSORA" + ". Compilation :" + __DATE__ + "," +
         __TIME__;
}

// The map lines of polygon i: objects, materials, groups, smoothing groups,
// each when it has an entry with key exactly i and a non-empty text.
void PutMapLines(const CMeshIO& record, std::uint32_t i, CTextBlock& block) {
  const std::pair<const CMeshIO::CPolygonMap*, std::string_view> maps[] = {
      {&record.Objects, "o "},
      {&record.Materials, "usemtl "},
      {&record.Groups, "g "},
      {&record.SmoothingGroups, "s "}};
  for (const auto& [map, keyword] : maps) {
    if (map->empty()) continue;
    const auto entry = map->find(i);
    if (entry == map->end() || entry->second.empty()) continue;
    block.Append(keyword);
    block.Line(entry->second);
  }
}

bool HasMapEntries(const CMeshIO& record) {
  return !record.Objects.empty() || !record.Materials.empty() || !record.Groups.empty() ||
         !record.SmoothingGroups.empty();
}

void AddViews(std::vector<std::string_view>& pieces, const CTextBlock& block) {
  pieces.push_back(block.View());
}

void AddViews(std::vector<std::string_view>& pieces, const std::vector<CTextBlock>& blocks) {
  for (const CTextBlock& block : blocks) pieces.push_back(block.View());
}

// Writes the blocks and runs of blocks in order through a temporary file that
// replaces path only when everything was written.
template <class... Texts>
int WritePieces(const std::filesystem::path& path, const Texts&... texts) {
  std::vector<std::string_view> pieces;
  (AddViews(pieces, texts), ...);
  return WriteWholeFile(path, pieces);
}

// The first lines of both writers, up to the opening of the vertex list.
void PutFileHead(CTextBlock& head, const std::string& materialLibrary) {
  head.Line(HeaderLine());
  head.Append("mtllib ");
  head.Line(materialLibrary);
  head.Line("#begin vertices");
}

// "#begin title", a "prefix id" line per id in increasing order, "#end title".
void PutIdSection(CTextBlock& block, const std::string& title, const std::string& prefix,
                  const std::unordered_set<std::uint32_t>& ids) {
  std::vector<std::uint32_t> sorted(ids.begin(), ids.end());
  std::sort(sorted.begin(), sorted.end());
  block.Line("#begin " + title);
  for (const std::uint32_t id : sorted) block.Line(prefix + std::to_string(id));
  block.Line("#end " + title);
}

}  // namespace

// ---- Face lines -----------------------------------------------------------------

int GetOBJFaceFormat(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == 'f' || IsBlank(line[i]))) ++i;
  int slashes = 0;
  for (; i < line.size() && !IsBlank(line[i]); ++i) {
    if (line[i] != '/') continue;
    ++slashes;
    if (slashes == 2 && line[i - 1] == '/') return OBJ_FACE_V_VN;
    if (slashes >= 3) return OBJ_FACE_MISFORMED;
  }
  switch (slashes) {
    case 0:
      return OBJ_FACE_V;
    case 1:
      return OBJ_FACE_V_VT;
    default:
      return OBJ_FACE_V_VT_VN;
  }
}

void ParseOBJFace(std::string_view line, CMVector<4, SNodeVTNID>& corners, int format) {
  std::uint32_t count = 0;
  ForEachCornerPiece(line, [&](std::string_view) { ++count; });
  corners.Resize(0);
  corners.Resize(count);
  std::uint32_t j = 0;
  ForEachCornerPiece(line,
                     [&](std::string_view piece) { corners[j++] = ScanCorner(piece, format); });
}

// ---- Reading --------------------------------------------------------------------

IMPORT_TASK_ERRORS ReadOBJ(CMeshIO& record, const std::filesystem::path& path,
                           SMeshReadNotes* notes) {
  record.Clear();
  SMeshReadNotes ignored;
  SMeshReadNotes& note = notes != nullptr ? *notes : ignored;
  note = SMeshReadNotes{};
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  const EFileProblem problem = ReadWholeFile(path, data, size);
  if (problem != EFileProblem::None) {
    note.Problem = DescribeFileProblem(problem, path);
    return IMPORT_CANNOT_OPEN;
  }
  const char* fileBegin = data.get();
  const char* begin = fileBegin;
  const char* end = begin + size;
  // Editors on Windows start UTF-8 text with a byte order mark.
  const std::string_view start(begin, size);
  if (StartsWith(start, "\xEF\xBB\xBF")) begin += 3;
  if (StartsWith(start, "\xFF\xFE") || StartsWith(start, "\xFE\xFF")) {
    note.Problem =
        "The file is UTF-16 text; OBJ files are read as UTF-8 or ASCII text. Save it as "
        "UTF-8 and import it again: " +
        path.string();
    return IMPORT_UNEXPECTED_FORMAT;
  }

  CMeshIO::CUVSet& set = record.GetUVSetForWrite(record.AddUVSet("Default"));

  std::vector<SChunk> chunks = SplitIntoChunks(begin, end);
  const auto chunkCount = static_cast<std::int64_t>(chunks.size());

  // First pass: how many of each element every piece holds, so that the lists
  // get their final size once and the pieces fill them in place.
#pragma omp parallel for schedule(static, 1) if (chunkCount > 1)
  for (std::int64_t k = 0; k < chunkCount; ++k) {
    try {
      CountChunk(chunks[static_cast<std::size_t>(k)], end);
    } catch (...) {
      chunks[static_cast<std::size_t>(k)].Failure = std::current_exception();
    }
  }
  std::uint64_t positions = 0, textures = 0, normals = 0, faces = 0, normalPolygons = 0;
  bool normalsBefore = false;
  for (SChunk& chunk : chunks) {
    if (chunk.Failure) std::rethrow_exception(chunk.Failure);
    chunk.PositionOffset = positions;
    chunk.TextureOffset = textures;
    chunk.NormalOffset = normals;
    chunk.FaceOffset = faces;
    chunk.NormalPolygonOffset = normalPolygons;
    chunk.NormalsBefore = normalsBefore;
    positions += chunk.Positions;
    textures += chunk.TextureVertices;
    normals += chunk.Normals;
    faces += chunk.Faces;
    normalPolygons += NormalPolygonCount(chunk);
    normalsBefore = normalsBefore || chunk.Normals != 0;
  }
  // Each list is made on a thread of its own: the time goes into touching
  // fresh pages.
  std::exception_ptr sizing[6];
#pragma omp parallel for schedule(static, 1) if (faces > 65536)
  for (int list = 0; list < 6; ++list) {
    try {
      switch (list) {
        case 0:
          ResizeList(record.Polygons, faces);
          break;
        case 1:
          ResizeList(set.UVPolygons, faces);
          break;
        case 2:
          ResizeList(record.NormalPolygons, normalPolygons);
          break;
        case 3:
          ResizeList(record.Positions, positions);
          break;
        case 4:
          ResizeList(set.UVW, textures);
          break;
        default:
          ResizeList(record.Normals, normals);
          break;
      }
    } catch (...) {
      sizing[list] = std::current_exception();
    }
  }
  for (const std::exception_ptr& failure : sizing) {
    if (failure) std::rethrow_exception(failure);
  }
  const STargets targets{record.Positions.data(), record.Normals.data(),
                         set.UVW.data(),          record.Polygons.data(),
                         set.UVPolygons.data(),   record.NormalPolygons.data()};

  // Second pass: every piece knows how much came before it, so indices are
  // resolved and checked exactly as a front-to-back read would.
#pragma omp parallel for schedule(static, 1) if (chunkCount > 1)
  for (std::int64_t k = 0; k < chunkCount; ++k) {
    try {
      ParseChunk(chunks[static_cast<std::size_t>(k)], end, targets);
    } catch (...) {
      chunks[static_cast<std::size_t>(k)].Failure = std::current_exception();
    }
  }

  // The first piece that stopped ends the read there; later pieces are
  // dropped, as if the read had never reached them.
  std::size_t last = chunks.size() - 1;
  IMPORT_TASK_ERRORS code = IMPORT_SUCCESS;
  for (std::size_t k = 0; k < chunks.size(); ++k) {
    if (chunks[k].Failure) std::rethrow_exception(chunks[k].Failure);
    if (chunks[k].Code != IMPORT_SUCCESS) {
      last = k;
      code = chunks[k].Code;
      break;
    }
  }
  std::uint64_t facesWithoutCorners = 0;
  for (std::size_t k = 0; k <= last; ++k) facesWithoutCorners += chunks[k].FacesWithoutCorners;
  if (facesWithoutCorners != 0) {
    note.Warnings.push_back(std::to_string(facesWithoutCorners) +
                            " face line(s) without corners were left out.");
  }
  if (code != IMPORT_SUCCESS) {
    const SChunk& stop = chunks[last];
    if (stop.StopLine != nullptr) note.Line = LineNumberAt(fileBegin, stop.StopLine);
    ResizeList(record.Positions, stop.PositionOffset + stop.PositionsRead);
    ResizeList(record.Normals, stop.NormalOffset + stop.NormalsRead);
    ResizeList(set.UVW, stop.TextureOffset + stop.TextureVerticesRead);
    ResizeList(record.Polygons, stop.FaceOffset + stop.PolygonsRead);
    ResizeList(set.UVPolygons, stop.FaceOffset + stop.UVPolygonsRead);
    ResizeList(record.NormalPolygons, stop.NormalPolygonOffset + stop.NormalPolygonsRead);
  }
  if (code == IMPORT_SUCCESS) NoteHealedFaces(chunks, record, set, note);
  ApplyNamedLines(chunks, last, record, set);
  if (code != IMPORT_SUCCESS) return code;
  // Random bytes, an image or a compressed file named .obj read as nothing:
  // that is no empty mesh, and must not replace the document with one.
  if (record.Polygons.empty() && HasStatements(begin, end)) return IMPORT_NO_POLYGON;

  // Corners without a texture index get UV vertices at their positions.
  const bool cornersWithoutUV = std::any_of(
      chunks.begin(), chunks.end(), [](const SChunk& chunk) { return chunk.CornersWithoutUV; });
  if (cornersWithoutUV) record.FinishImport(0);
  if (set.UVW.size() < record.Positions.size()) {
    record.CopyXYZToUVSet(0);
    return IMPORT_UVS_FROM_POSITIONS;
  }
  return IMPORT_SUCCESS;
}

// ---- Writing --------------------------------------------------------------------

char* FormatOBJNumber(char* first, double value) {
  if (std::isnan(value)) return std::copy_n("nan", 3, first);
  if (std::isinf(value))
    return value < 0 ? std::copy_n("-inf", 4, first) : std::copy_n("inf", 3, first);
  char digits[24];
  int exponent = 0;
  const int count = ShortestDigits(value, digits, exponent);
  // "%.Pg": fixed notation for exponents from -4 to P-1, else d.ddde+XX.
  const int precision = std::max(7, count);
  char* out = first;
  if (std::signbit(value)) *out++ = '-';
  if (exponent < -4 || exponent >= precision) {
    *out++ = digits[0];
    if (count > 1) {
      *out++ = '.';
      out = std::copy(digits + 1, digits + count, out);
    }
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    const int magnitude = std::abs(exponent);
    if (magnitude < 10) *out++ = '0';
    return std::to_chars(out, out + 4, magnitude).ptr;
  }
  if (exponent >= 0) {
    const int whole = exponent + 1;
    for (int i = 0; i < whole; ++i) *out++ = i < count ? digits[i] : '0';
    if (count > whole) {
      *out++ = '.';
      out = std::copy(digits + whole, digits + count, out);
    }
    return out;
  }
  *out++ = '0';
  *out++ = '.';
  out = std::fill_n(out, -exponent - 1, '0');
  return std::copy(digits, digits + count, out);
}

int WriteOBJ(const CMeshIO& record, const std::filesystem::path& path, std::size_t uvSetIndex) {
  const CMeshIO::CUVSet& set = record.GetUVSet(uvSetIndex);
  const std::size_t polygonCount = record.Polygons.size();
  const bool uvsAligned = set.UVPolygons.size() == polygonCount;
  const bool normalsAligned = record.NormalPolygons.size() == polygonCount;

  // OBJ readers take positions in metres with Y up: a scene file's own axes
  // and unit are turned into those.
  const bool reframe = record.FileToMetresYUp != CMeshIO::kIdentityFrame;

  CTextBlock head;
  PutFileHead(head, GetMaterialLibraryName(record, path));
  std::vector<CTextBlock> positionText = FormatInBlocks(
      record.Positions.size(), kVectorLineBytes, [&](std::size_t i, CTextBlock& block) {
        PutShortestVectorLine(
            block, "v ",
            reframe ? record.PositionInMetresYUp(record.Positions[i]) : record.Positions[i]);
      });

  const std::string uvCount = std::to_string(set.UVW.size());
  CTextBlock afterPositions;
  afterPositions.Line("#end vertices");
  afterPositions.Line("");
  afterPositions.Line("#begin " + uvCount + " textures vertices ");
  std::vector<CTextBlock> uvText = FormatInBlocks(
      set.UVW.size(), kVectorLineBytes,
      [&](std::size_t i, CTextBlock& block) { PutShortestVectorLine(block, "vt ", set.UVW[i]); });

  const std::string normalCount = std::to_string(record.Normals.size());
  CTextBlock afterUVs;
  afterUVs.Line("#end " + uvCount + " textures vertices ");
  afterUVs.Line("");
  afterUVs.Line("#begin " + normalCount + " normals ");
  std::vector<CTextBlock> normalText = FormatInBlocks(
      record.Normals.size(), kVectorLineBytes, [&](std::size_t i, CTextBlock& block) {
        PutShortestVectorLine(
            block, "vn ",
            reframe ? record.NormalInMetresYUp(record.Normals[i]) : record.Normals[i]);
      });

  const std::string faceCount = std::to_string(polygonCount);
  CTextBlock afterNormals;
  afterNormals.Line("#end " + normalCount + " normals ");
  afterNormals.Line("");
  afterNormals.Line("#begin " + faceCount + " faces");
  const bool mapLines = HasMapEntries(record);
  std::vector<CTextBlock> faceText =
      FormatInBlocks(polygonCount, kFaceLineBytes, [&](std::size_t i, CTextBlock& block) {
        if (mapLines) PutMapLines(record, static_cast<std::uint32_t>(i), block);
        const CMVector<4, std::uint32_t>& polygon = record.Polygons[i];
        const std::uint32_t corners = polygon.size();
        const CMVector<4, std::uint32_t>* uvs = uvsAligned ? &set.UVPolygons[i] : nullptr;
        const CMVector<4, std::uint32_t>* normals =
            normalsAligned ? &record.NormalPolygons[i] : nullptr;
        if ((uvs != nullptr && uvs->size() != corners) ||
            (normals != nullptr && normals->size() != corners)) {
          return;
        }
        // Normal index 0 makes other readers refuse the file: a face with a
        // corner without a normal is written without normals.
        for (std::uint32_t j = 0; normals != nullptr && j < corners; ++j) {
          if ((*normals)[j] == kAbsentId) normals = nullptr;
        }
        block.Reserve(4 + static_cast<std::size_t>(corners) * 36);
        char* out = block.Cursor();
        *out++ = 'f';
        *out++ = ' ';
        for (std::uint32_t j = 0; j < corners; ++j) {
          out = PutIndex(out, polygon[j]);
          if (uvs != nullptr || normals != nullptr) *out++ = '/';
          if (uvs != nullptr) out = PutIndex(out, (*uvs)[j]);
          if (normals != nullptr) {
            *out++ = '/';
            out = PutIndex(out, (*normals)[j]);
          }
          *out++ = ' ';
        }
        *out++ = '\n';
        block.Advance(out);
      });

  CTextBlock tail;
  tail.Line("#end " + faceCount + " faces");
  tail.Line("");
  if (set.Properties && set.Properties->IsTable()) {
    std::ostringstream value;
    value.imbue(std::locale::classic());
    set.Properties->Write(value);
    tail.Line("#begin properties");
    tail.Append(kPropertiesTag);
    tail.Line(value.str());
    tail.Line("#end properties");
    tail.Line("");
  }
  PutIdSection(tail,
               std::to_string(record.FatalErrorVerts.size()) +
                   " fatal error vertex (that Tessora cannot handle)",
               "#TZR FatalErrorVertex ID ", record.FatalErrorVerts);
  tail.Line("");
  PutIdSection(tail, std::to_string(record.ErrorVerts.size()) + " error vertex",
               "#TZR ErrorVertex ID ", record.ErrorVerts);

  // The library first: an OBJ file that names a library it lacks loses its
  // colours.
  const int library = WriteMaterialLibrary(record, path);
  if (library != 0) return library;
  return WritePieces(path, head, positionText, afterPositions, uvText, afterUVs, normalText,
                     afterNormals, faceText, tail);
}

int WriteOBJUVWAsXYZ(const CMeshIO& record, const std::filesystem::path& path,
                     const CBox2D& croppingBox, std::size_t uvSetIndex) {
  const CMeshIO::CUVSet& set = record.GetUVSet(uvSetIndex);
  const bool frame = croppingBox.IsNumeric();
  const std::size_t uvCount = set.UVW.size();
  const std::size_t normalCount = record.Normals.size();
  const std::size_t polygonCount = record.Polygons.size();
  const bool withNormals = set.UVPolygons.size() == record.NormalPolygons.size();

  CTextBlock head;
  PutFileHead(head, record.MaterialLibrary);
  std::vector<CTextBlock> uvText =
      FormatInBlocks(uvCount, kLongVectorLineBytes, [&](std::size_t i, CTextBlock& block) {
        PutVectorLineTwentyDigits(block, "v ", set.UVW[i]);
      });

  CTextBlock middle;
  if (frame) {
    for (unsigned corner = 0; corner < 4; ++corner) {
      const CVector2 point = croppingBox.GetCorner(corner);
      PutVectorLineTwentyDigits(middle, "v ", CVector3(point.x, point.y, 0.0));
    }
  }
  middle.Line("#end vertices");
  const std::string normalTitle = std::to_string(normalCount) + " normals ";
  middle.Line("#begin " + normalTitle);
  std::vector<CTextBlock> normalText =
      FormatInBlocks(normalCount, kLongVectorLineBytes, [&](std::size_t i, CTextBlock& block) {
        PutVectorLineTwentyDigits(block, "vn ", record.Normals[i]);
      });

  CTextBlock beforeFaces;
  if (normalCount != 0 && frame) beforeFaces.Line("vn 0 0 1");
  beforeFaces.Line("#end " + normalTitle);
  beforeFaces.Line("");
  const std::string faceTitle = std::to_string(polygonCount) + " faces";
  beforeFaces.Line("#begin " + faceTitle);
  const bool mapLines = HasMapEntries(record);
  std::vector<CTextBlock> faceText =
      FormatInBlocks(polygonCount, kFaceLineBytes, [&](std::size_t i, CTextBlock& block) {
        if (mapLines) PutMapLines(record, static_cast<std::uint32_t>(i), block);
        if (i >= set.UVPolygons.size()) return;
        const CMVector<4, std::uint32_t>& uvs = set.UVPolygons[i];
        const std::uint32_t corners = uvs.size();
        if (corners != record.Polygons[i].size()) return;
        const CMVector<4, std::uint32_t>* normals =
            withNormals ? &record.NormalPolygons[i] : nullptr;
        block.Reserve(4 + static_cast<std::size_t>(corners) * 28);
        char* out = block.Cursor();
        *out++ = 'f';
        *out++ = ' ';
        for (std::uint32_t j = 0; j < corners; ++j) {
          out = PutIndex(out, uvs[j]);
          if (normals != nullptr) {
            *out++ = '/';
            *out++ = '/';
            out = PutIndex(out, j < normals->size() ? (*normals)[j] : kAbsentId);
          }
          *out++ = ' ';
        }
        *out++ = '\n';
        block.Advance(out);
      });

  CTextBlock tail;
  if (frame) {
    // The quad's normal is the "vn 0 0 1" line, written only after other
    // normals.
    const bool frameNormal = withNormals && normalCount != 0;
    std::string quad = "f";
    for (std::size_t corner = 1; corner <= 4; ++corner) {
      quad += ' ';
      quad += std::to_string(uvCount + corner);
      if (frameNormal) quad += "//" + std::to_string(normalCount + 1);
    }
    tail.Line(quad);
  }
  tail.Line("#end " + faceTitle);

  return WritePieces(path, head, uvText, middle, normalText, beforeFaces, faceText, tail);
}

}  // namespace NTZR
