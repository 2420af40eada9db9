/*
 * Implements copying, clearing and the live count of the neutral mesh record. Construction adds
 * one to a shared atomic counter and destruction takes it back, whereas assignment and Clear
 * change a record's contents and leave the counter alone.
 */
#include "io/cmeshio.h"

#include <atomic>

#include "value/cval.h"

namespace NTZR {

namespace {

// Records are made on the GUI, script and worker threads alike.
std::atomic<int> g_liveRecords{0};

}  // namespace

CMeshIO::CUVSet::CUVSet() : Properties(NewValOfType(CVal::TYPE_NONE, CVal::FLAG_NONE)) {}

CMeshIO::CMeshIO() { g_liveRecords.fetch_add(1); }

// Delegating to the default constructor counts the copy. The object is then already constructed,
// so if the assignment throws, the destructor still runs and the count stays balanced.
CMeshIO::CMeshIO(const CMeshIO& other) : CMeshIO() { *this = other; }

CMeshIO::~CMeshIO() { g_liveRecords.fetch_sub(1); }

CMeshIO& CMeshIO::operator=(const CMeshIO& other) {
  if (this == &other) return *this;
  Positions = other.Positions;
  Normals = other.Normals;
  Polygons = other.Polygons;
  NormalPolygons = other.NormalPolygons;
  UVSets = other.UVSets;
  MaterialLibrary = other.MaterialLibrary;
  Objects = other.Objects;
  Materials = other.Materials;
  Groups = other.Groups;
  SmoothingGroups = other.SmoothingGroups;
  FatalErrorVerts = other.FatalErrorVerts;
  ErrorVerts = other.ErrorVerts;
  return *this;
}

void CMeshIO::Clear() {
  Positions.clear();
  Normals.clear();
  Polygons.clear();
  NormalPolygons.clear();
  UVSets.clear();
  MaterialLibrary.clear();
  Objects.clear();
  Materials.clear();
  Groups.clear();
  SmoothingGroups.clear();
  FatalErrorVerts.clear();
  ErrorVerts.clear();
}

int CMeshIO::GetLiveCount() { return g_liveRecords.load(); }

}  // namespace NTZR
