#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/cdatarepport.h"
#include "feature/CDispPrimSet.h"

namespace NTZR {
class CSubMesh;
}
struct SColorMapContext;

// The display form of one island (CDisplayMesh keeps every island's part of
// a slot in one shared set, and rebuilds an island as a copy of this kind):
// its vertices, edges and triangles sorted into twelve primitive-set slots
// by the element flags each slot shows (slots 0 and 10 stay empty), each
// set holding the XYZ and UVW positions of its elements and the colour rows
// the viewports draw with:
//   row 0  pick ids (the element's global id, R the lowest byte; ids past
//          kLastPickId read as "nothing", white)
//   row 1  state colours from the element flags
//   row 2  points: the pin weight as alpha over black; triangles: the
//          colour map
// Slots and what they show (an element is taken when it is visible, has an
// include bit and no exclude bit):
//   1 triangles, the faces            6 points, selected/highlighted/0x20
//   2 lines, the wireframe            7 lines, island borders (8, 0x20)
//   3 points, every vertex (pins)     8 lines, straightening constraints
//   4 triangles, selected/highlighted 9 points, flagged 0x40, 0x800, 0x1000
//   5 lines, edges with state flags  11 points, vertices without 0x400
//
// A rebuild is driven by the island's change record: only the slots whose
// elements or rows can depend on a changed bit are refilled, and a refill
// leaves the arrays it does not need to write as they were.
//
// GUI thread, while the worker waits for the GUI. Rebuilds of different
// sub-meshes may run in parallel once each has been prepared (the colour
// values on the GUI thread, the normals on any thread): a rebuild then only
// reads the document and writes its own arrays, and makes no GL call
// (buffers are uploaded when drawn).
class CDisplaySubMesh {
 public:
  enum PROPERTIES : std::uint32_t {
    PROPERTY_HIGHLIGHTED = 0x02,
    PROPERTY_SELECTED = 0x04,
    PROPERTY_VISIBLE = 0x08,
    PROPERTY_FLAT = 0x10,
    PROPERTY_NOT_FLAT = 0x20,
    PROPERTY_OPENING = 0x40,
    PROPERTY_JUST_CUT = 0x80,
    // Some vertex of slot 3 carries a pin weight above 0: without one, the
    // pin row is transparent everywhere and the points need not be drawn.
    PROPERTY_PIN_WEIGHTS = 0x100,
  };
  static constexpr int kSlotCount = 12;
  // The colour rows (table above).
  static constexpr unsigned kPickRow = 0;
  static constexpr unsigned kStateRow = 1;
  static constexpr unsigned kMapRow = 2;
  // Slot 11: the vertices without a symmetric partner, drawn only while the
  // document's symmetry is on.
  static constexpr int kSymmetrySlot = 11;
  // Slot 2, the wireframe, lists each island's borders (slot 7) first, in
  // the order slot 7 lists them: the display draws slot 7 from the head of
  // slot 2 rather than keep its positions twice.
  static constexpr int kWireframeSlot = 2;
  static constexpr int kBorderSlot = 7;
  // The largest id a pick colour can carry: 0xFFFFFF is "nothing".
  static constexpr std::uint32_t kLastPickId = 0xFFFFFE;
  // The packed colour of "nothing" in a pick image.
  static constexpr unsigned kNoPickColour = 0x00FFFFFF;

  CDisplaySubMesh();
  CDisplaySubMesh(const CDisplaySubMesh&) = default;
  CDisplaySubMesh& operator=(const CDisplaySubMesh&) = default;
  virtual ~CDisplaySubMesh() = default;

  // Refreshes the counts and properties the change can affect and refills
  // the slots that depend on it (order 3, 11, 6, 9, 2, 5, 7, 8, 1, 4).
  // Colour-map errors of the context propagate.
  void Rebuild(const NTZR::CSubMesh& island, const NTZR::CDataRepport::SIslandChange& change,
               const SColorMapContext& context);
  // Computes the island's derived values that the same Rebuild would
  // compute on first read through the value tree (those the colour map
  // reads). GUI thread, one island after the other.
  void PrepareColourValues(const NTZR::CSubMesh& island,
                           const NTZR::CDataRepport::SIslandChange& change,
                           const SColorMapContext& context) const;
  // Properties from the island's flags, its W coordinates and its opening;
  // PROPERTY_PIN_WEIGHTS stays, as it follows the pin row.
  void UpdateProperties(const NTZR::CSubMesh& island);

  std::uint32_t GetVertexCount() const { return m_vertexCount; }
  // Edges without flag 0x40 and triangles without flag 8 (hole fillers).
  std::uint32_t GetEdgeCount() const { return m_edgeCount; }
  std::uint32_t GetTriangleCount() const { return m_triangleCount; }
  std::uint32_t GetProperties() const { return m_properties; }
  // True when the properties hold every bit of mask.
  bool HasProperty(std::uint32_t mask) const { return (m_properties & mask) == mask; }
  const CDispPrimSet& GetPrimSet(int slot) const { return m_primSets[slot]; }
  // The slot was filled and holds something to draw.
  bool IsSlotFilled(int slot) const {
    return m_primSets[slot].GetKind() != 0 && m_primSets[slot].GetCount() != 0;
  }
  // A record that names every change: what a whole rebuild uses.
  static NTZR::CDataRepport::SIslandChange AllChanged();
  // The primitives a whole rebuild of the island puts into each slot.
  static std::array<std::uint32_t, kSlotCount> CountSlotPrimitives(const NTZR::CSubMesh& island,
                                                                   bool symmetryPoints);
  // Whether rebuilds fill kSymmetrySlot (off, the slot is refilled empty):
  // with symmetry off no vertex has a partner, and the slot would hold every
  // vertex for nothing.
  void ShowSymmetryPoints(bool shown) { m_symmetryPoints = shown; }

  // The state colour (row 1) of an element of each kind, packed R lowest:
  // vertex and edge flags are masked with the slot's include mask first,
  // triangles use all their flags.
  static unsigned GetVertexStateColour(std::uint32_t maskedFlags);
  static unsigned GetEdgeStateColour(std::uint32_t maskedFlags);
  static unsigned GetTriangleStateColour(std::uint32_t flags);
  // The state colour (row 1) of every element of kBorderSlot.
  static unsigned GetBorderColour();
  // The pick colour of an element id: the id itself, or "nothing" past
  // kLastPickId.
  static unsigned GetPickColour(std::uint32_t id);

  // One slot's kind, elements and the changes that refill it (a table in
  // the source).
  struct SSlotRule;

 private:
  // The display mesh keeps the sets of every island in shared ones, and
  // copies an island's part in and out.
  friend class CDisplayMesh;

  bool NeedsRefill(const SSlotRule& rule, const NTZR::CDataRepport::SIslandChange& change) const;
  std::vector<unsigned> RowsToFill(int slot, const NTZR::CDataRepport::SIslandChange& change) const;

  // Sub-ids of the visible elements with an include bit and no exclude bit.
  void CollectVertices(const NTZR::CSubMesh& island, std::vector<std::uint32_t>& out,
                       std::uint32_t include, std::uint32_t exclude) const;
  void CollectEdges(const NTZR::CSubMesh& island, std::vector<std::uint32_t>& out,
                    std::uint32_t include, std::uint32_t exclude) const;
  void CollectTriangles(const NTZR::CSubMesh& island, std::vector<std::uint32_t>& out,
                        std::uint32_t include, std::uint32_t exclude) const;
  // Moves the edges kBorderSlot takes before the others, each part keeping
  // its order.
  static void PutBordersFirst(const NTZR::CSubMesh& island, std::vector<std::uint32_t>& ids);

  void FillPoints(const NTZR::CSubMesh& island, int slot, std::uint32_t stateMask,
                  const std::vector<std::uint32_t>& ids, const std::vector<unsigned>& rows);
  void FillEdges(const NTZR::CSubMesh& island, int slot, std::uint32_t stateMask,
                 const std::vector<std::uint32_t>& ids, const std::vector<unsigned>& rows);
  void FillPolygons(const NTZR::CSubMesh& island, int slot, const std::vector<std::uint32_t>& ids,
                    const std::vector<unsigned>& rows,
                    const NTZR::CDataRepport::SIslandChange& change,
                    const SColorMapContext& context);
  // Rows 0 (pick ids) and 1 (state colours), three entries per triangle.
  void FillTriangleRows(const NTZR::CSubMesh& island, CDispPrimSet& set,
                        const std::vector<std::uint32_t>& ids, const std::vector<unsigned>& rows);

  std::uint32_t m_vertexCount = 0;
  std::uint32_t m_edgeCount = 0;
  std::uint32_t m_triangleCount = 0;
  std::uint32_t m_properties = PROPERTY_VISIBLE;
  bool m_symmetryPoints = false;
  std::vector<CDispPrimSet> m_primSets;
};
