/*
 * Keeps a mesh record (points, normals, polygons, UV sets and names over polygon ranges) and
 * converts it from and to flat number arrays. Each name map goes from a range's first polygon to
 * its text, and the range runs up to the next key. A UV set whose lists equal the positions and
 * polygons can drop them and share the record's. GetUVWs and GetUVPolygons read through that
 * sharing without copying, while GetUVSet and GetUVSetForWrite first give the set its own lists.
 * FinishImport completes a record whose UV corners still lack ids.
 */
#include "engine/cmeshio.h"

#include <exception>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <unordered_set>

#include "platform/scenefile.h"
#include "value/cex.h"
#include "value/cval.h"

namespace NTZR {

namespace {

// Records are made on the GUI, script and worker threads alike.
std::atomic<int> g_liveRecords{0};

// Calls visit(text, first, end) for the polygon range [first, end) of every
// entry of map, for a record of polygonCount polygons. Keys at or past the
// count cover nothing.
template <class Visit>
void ForEachRange(const CMeshIO::CPolygonMap& map, std::size_t polygonCount, Visit visit) {
  // Keys 0 and 4 over 10 polygons give [0, 4) and [4, 10). Over 3 polygons the first range is cut
  // to [0, 3) and the second becomes empty and is skipped. Polygons before the first key are not
  // visited.
  for (auto it = map.begin(); it != map.end(); ++it) {
    const auto next = std::next(it);
    const std::size_t first = std::min<std::size_t>(it->first, polygonCount);
    const std::size_t end =
        next == map.end() ? polygonCount : std::min<std::size_t>(next->first, polygonCount);
    if (first < end)
      visit(it->second, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(end));
  }
}

// "Default" (the name of polygons before the first entry) followed by every
// distinct name of map in ascending byte order.
std::vector<std::string> NamesWithDefault(const CMeshIO::CPolygonMap& map,
                                          const char* defaultName) {
  // The set removes duplicates and sorts, and the binary search in PolygonNameIndices depends on
  // that order.
  std::set<std::string> distinct;
  for (const auto& entry : map) distinct.insert(entry.second);
  // The default sits in front of the sorted part, so index 0 means that no entry applies. An entry
  // that happens to carry the default's text still gets an index of its own.
  std::vector<std::string> names{defaultName};
  names.insert(names.end(), distinct.begin(), distinct.end());
  return names;
}

// One index into names per polygon; 0 where no entry applies. names comes
// from NamesWithDefault, so every entry's text is in its sorted tail.
std::vector<int> PolygonNameIndices(const CMeshIO::CPolygonMap& map,
                                    const std::vector<std::string>& names,
                                    std::size_t polygonCount) {
  std::vector<int> indices(polygonCount, 0);
  ForEachRange(map, polygonCount,
               [&](const std::string& text, std::uint32_t first, std::uint32_t end) {
                 // The search skips the default at index 0, which is out of sort order. With the
                 // names default, "a", "b", the text "b" gives index 2.
                 const auto found = std::lower_bound(names.begin() + 1, names.end(), text);
                 const int index = static_cast<int>(found - names.begin());
                 std::fill(indices.begin() + first, indices.begin() + end, index);
               });
  return indices;
}

}  // namespace

CMeshIO::CUVSet::CUVSet() : Properties(NewValOfType(CVal::TYPE_NONE, CVal::FLAG_NONE)) {}

CMeshIO::CMeshIO() { g_liveRecords.fetch_add(1); }

// Delegating to the default constructor counts the new record, and the assignment leaves the count
// alone. Should the assignment throw, the destructor still runs, because the delegated constructor
// had finished, and the count stays balanced.
CMeshIO::CMeshIO(const CMeshIO& other) : CMeshIO() { *this = other; }

CMeshIO::CMeshIO(CMeshIO&& other) noexcept : CMeshIO() { *this = std::move(other); }

CMeshIO::~CMeshIO() { g_liveRecords.fetch_sub(1); }

CMeshIO& CMeshIO::operator=(const CMeshIO& other) {
  if (this == &other) return *this;
  // Clone first: when cloning throws, this record is still whole.
  std::unique_ptr<CSceneFile> scene = other.KeptScene ? other.KeptScene->Clone() : nullptr;
  AssignWithoutScene(other);
  // AssignWithoutScene drops the kept scene, so the clone can only be put in place after it.
  KeptScene = std::move(scene);
  return *this;
}

void CMeshIO::AssignWithoutScene(const CMeshIO& other, bool withUVSets) {
  if (this == &other) return;
  // The big lists are copied side by side: the time goes into touching fresh
  // pages, which threads do in parallel.
  std::exception_ptr failures[5];
#pragma omp parallel for schedule(static, 1) if (other.Polygons.size() > 65536)
  for (int list = 0; list < 5; ++list) {
    // An exception must not leave the body of an OpenMP loop. Each one is kept in the slot of its
    // own list, so no two threads write the same slot, and is thrown again after the loop.
    try {
      switch (list) {
        case 0:
          Positions = other.Positions;
          break;
        case 1:
          Normals = other.Normals;
          break;
        case 2:
          Polygons = other.Polygons;
          break;
        case 3:
          NormalPolygons = other.NormalPolygons;
          break;
        default:
          // Without the other record's sets the old ones are dropped, since they would describe
          // polygons that are being replaced.
          if (withUVSets) {
            UVSets = other.UVSets;
          } else {
            UVSets.clear();
          }
          break;
      }
    } catch (...) {
      failures[list] = std::current_exception();
    }
  }
  // Only the first failure in list order is thrown; the lists that were copied stay replaced.
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  MaterialLibrary = other.MaterialLibrary;
  MaterialLibraryFile = other.MaterialLibraryFile;
  MaterialColours = other.MaterialColours;
  FileToMetresYUp = other.FileToMetresYUp;
  Objects = other.Objects;
  Materials = other.Materials;
  Groups = other.Groups;
  SmoothingGroups = other.SmoothingGroups;
  FatalErrorVerts = other.FatalErrorVerts;
  ErrorVerts = other.ErrorVerts;
  // The scene held so far belonged to the former content.
  KeptScene.reset();
}

CMeshIO& CMeshIO::operator=(CMeshIO&& other) noexcept {
  if (this == &other) return *this;
  Positions = std::move(other.Positions);
  Normals = std::move(other.Normals);
  Polygons = std::move(other.Polygons);
  NormalPolygons = std::move(other.NormalPolygons);
  UVSets = std::move(other.UVSets);
  MaterialLibrary = std::move(other.MaterialLibrary);
  MaterialLibraryFile = std::move(other.MaterialLibraryFile);
  MaterialColours = std::move(other.MaterialColours);
  FileToMetresYUp = other.FileToMetresYUp;
  Objects = std::move(other.Objects);
  Materials = std::move(other.Materials);
  Groups = std::move(other.Groups);
  SmoothingGroups = std::move(other.SmoothingGroups);
  FatalErrorVerts = std::move(other.FatalErrorVerts);
  ErrorVerts = std::move(other.ErrorVerts);
  KeptScene = std::move(other.KeptScene);
  // Moved-from containers are valid but unspecified, and the frame was only copied. Clearing turns
  // the source into a proper empty record.
  other.Clear();
  return *this;
}

void CMeshIO::Clear() {
  Positions.clear();
  Normals.clear();
  Polygons.clear();
  NormalPolygons.clear();
  UVSets.clear();
  MaterialLibrary.clear();
  MaterialLibraryFile.clear();
  MaterialColours.clear();
  FileToMetresYUp = kIdentityFrame;
  Objects.clear();
  Materials.clear();
  Groups.clear();
  SmoothingGroups.clear();
  FatalErrorVerts.clear();
  ErrorVerts.clear();
  KeptScene.reset();
}

void CMeshIO::ClearUVSets() { UVSets.clear(); }

CVector3 CMeshIO::PositionInMetresYUp(const CVector3& p) const {
  // The matrix is stored row after row and holds no translation. With the rows (0.01, 0, 0), (0,
  // 0, 0.01) and (0, -0.01, 0), the point (100, 200, 300) becomes (1, 3, -2).
  const std::array<double, 9>& m = FileToMetresYUp;
  return {m[0] * p.x + m[1] * p.y + m[2] * p.z, m[3] * p.x + m[4] * p.y + m[5] * p.z,
          m[6] * p.x + m[7] * p.y + m[8] * p.z};
}

// The matrix may carry a unit scale, so the turned normal is brought back to its former length:
// with a scale of 0.01 a unit normal shrinks to 0.01 and is multiplied by 100. A result of length
// 0 is returned as it is, which avoids dividing by zero. The direction is right for a rotation
// with one scale for all axes.
CVector3 CMeshIO::NormalInMetresYUp(const CVector3& normal) const {
  CVector3 turned = PositionInMetresYUp(normal);
  const double length = turned.Length();
  if (length > 0) turned *= normal.Length() / length;
  return turned;
}

int CMeshIO::GetLiveCount() { return g_liveRecords.load(); }

// ---- UV sets -----------------------------------------------------------------

std::size_t CMeshIO::AddUVSet(const std::string& name) {
  // '.' separates the value tree's paths, under which sets are stored by name.
  if (name.find('.') != std::string::npos) {
    throw CEx("Trying to create an UV Set with a name that contains special characters like '.' .");
  }
  if (FindUVSet(name) >= 0) {
    throw CEx("Trying to create an UV Set that has a name that already exists");
  }
  // Growing the list may move the sets in memory, so references to sets taken earlier must not be
  // used afterwards.
  UVSets.emplace_back();
  UVSets.back().Name = name;
  return UVSets.size() - 1;
}

std::int64_t CMeshIO::FindUVSet(const std::string& name) const {
  for (std::size_t i = 0; i < UVSets.size(); ++i) {
    if (UVSets[i].Name == name) return static_cast<std::int64_t>(i);
  }
  return -1;
}

// Gives the set as stored: while it shares the positions its own lists are empty, so callers look
// at SharesPositions before reading them.
const CMeshIO::CUVSet& CMeshIO::GetStoredUVSet(std::size_t index) const {
  if (index >= UVSets.size()) {
    NTZR_THROW_CODE_EX("UV Channel exceed the size of the UVSets list.");
  }
  return UVSets[index];
}

// The first call on a shared set writes to it although the method is const, so it must not run at
// the same time as another access to that set.
const CMeshIO::CUVSet& CMeshIO::GetUVSet(std::size_t index) const {
  const CUVSet& set = GetStoredUVSet(index);
  // Readers of a set take its own lists: a shared set gets them on first use.
  if (set.SharesPositions) {
    // The flag is cleared only after both copies, so if one of them throws the set still counts as
    // shared and the next call starts again.
    set.UVW = Positions;
    set.UVPolygons = Polygons;
    set.SharesPositions = false;
  }
  return set;
}

CMeshIO::CUVSet& CMeshIO::GetUVSetForWrite(std::size_t index) {
  // Called for its effect: the set gets its own lists, so that what the caller writes does not
  // depend on the record's positions and polygons.
  GetUVSet(index);
  return UVSets[index];
}

void CMeshIO::ShareUVSetsWithPositions() {
  for (CUVSet& set : UVSets) {
    // Comparing the counts is cheap and rules out most work, and equal counts are also what lets
    // memcmp read the same number of points from both lists.
    if (set.SharesPositions || set.UVW.size() != Positions.size() ||
        set.UVPolygons.size() != Polygons.size()) {
      continue;
    }
    // Bit for bit: a UV of -0 written where the position has 0 stays -0.
    const bool samePoints =
        Positions.empty() ||
        std::memcmp(set.UVW.data(), Positions.data(), Positions.size() * sizeof(CVector3)) == 0;
    if (!samePoints || set.UVPolygons != Polygons) continue;
    // Swapping with an empty temporary gives the memory back, which clear would keep reserved.
    std::vector<CVector3>().swap(set.UVW);
    std::vector<CPolygon>().swap(set.UVPolygons);
    set.SharesPositions = true;
  }
}

// For a shared set the reference leads to the record's positions. Once GetUVSet has given the set
// its own list, a reference taken earlier still leads to the positions, so it should be fetched
// again.
const std::vector<CVector3>& CMeshIO::GetUVWs(std::size_t index) const {
  const CUVSet& set = GetStoredUVSet(index);
  return set.SharesPositions ? Positions : set.UVW;
}

const std::vector<CMeshIO::CPolygon>& CMeshIO::GetUVPolygons(std::size_t index) const {
  const CUVSet& set = GetStoredUVSet(index);
  return set.SharesPositions ? Polygons : set.UVPolygons;
}

void CMeshIO::CopyXYZToUVSet(std::size_t index) {
  CUVSet& set = GetUVSetForWrite(index);
  set.UVW = Positions;
  set.UVPolygons = Polygons;
  // GetUVVertexPolys rebuilds its lists only when their number differs from the UVW count, so
  // lists of the old polygons would survive a replacement of equal size.
  set.UVVertexPolygons.clear();
}

const CMeshIO::CPolygon& CMeshIO::GetUVVertexPolys(std::uint32_t uvVertex, std::size_t setIndex) {
  CUVSet& set = GetUVSetForWrite(setIndex);
  if (uvVertex >= set.UVW.size()) {
    NTZR_THROW_CODE_EX("UV vertex id exceeds the UVW list of the UV set.");
  }
  // The lists are kept while they still match the set; a set whose UVW list
  // was replaced by one of another size gets new ones.
  if (set.UVVertexPolygons.size() != set.UVW.size()) {
    // Inverts the polygon lists: polygons (0, 1, 2) and (0, 2, 3) give vertices 0 and 2 the list
    // 0, 1, vertex 1 the list 0 and vertex 3 the list 1. Corners whose id is out of range are left
    // out.
    set.UVVertexPolygons.assign(set.UVW.size(), CPolygon());
    for (std::uint32_t i = 0; i < set.UVPolygons.size(); ++i) {
      const CPolygon& polygon = set.UVPolygons[i];
      for (std::uint32_t j = 0; j < polygon.size(); ++j) {
        if (polygon[j] < set.UVVertexPolygons.size()) set.UVVertexPolygons[polygon[j]].Append(i);
      }
    }
  }
  return set.UVVertexPolygons[uvVertex];
}

std::vector<CVector3> CMeshIO::GetXYZPerUVVertex(std::size_t setIndex) const {
  const std::vector<CPolygon>& uvPolygons = GetUVPolygons(setIndex);
  // Corners are paired by polygon index and position, which means nothing when the polygon counts
  // differ; the caller then gets an empty list.
  if (uvPolygons.size() != Polygons.size()) return {};
  std::vector<CVector3> result(GetUVWs(setIndex).size(), CVector3(0.0, 0.0, 0.0));
  for (std::size_t i = 0; i < Polygons.size(); ++i) {
    const CPolygon& polygon = Polygons[i];
    const CPolygon& uvPolygon = uvPolygons[i];
    if (polygon.size() == 0 || polygon.size() != uvPolygon.size()) continue;
    for (std::uint32_t j = 0; j < polygon.size(); ++j) {
      if (polygon[j] < Positions.size() && uvPolygon[j] < result.size()) {
        // When corners at different 3D vertices share a UV vertex, the last one visited decides.
        // UV vertices that no valid corner uses stay at the origin.
        result[uvPolygon[j]] = Positions[polygon[j]];
      }
    }
  }
  return result;
}

bool CMeshIO::AreUVVerticesThePositions(std::size_t setIndex) const {
  // Only the sharing flag is consulted: a set that holds its own equal lists gives false until
  // ShareUVSetsWithPositions has run.
  if (!GetStoredUVSet(setIndex).SharesPositions) return false;
  std::vector<bool> used(Positions.size(), false);
  std::size_t usedCount = 0;
  for (const CPolygon& polygon : Polygons) {
    for (const std::uint32_t id : polygon) {
      if (id < used.size() && !used[id]) {
        used[id] = true;
        ++usedCount;
      }
    }
  }
  // Every position must be a corner of some polygon. With 4 positions and one triangle (0, 1, 2)
  // the count is 3 and the answer is false.
  return usedCount == Positions.size();
}

int CMeshIO::ExportUVsOnImportedPolygons(std::vector<double>& output,
                                         const std::vector<CPolygon>& polygons,
                                         std::uint32_t idCount, std::size_t setIndex) const {
  const CUVSet& set = GetUVSet(setIndex);
  // The codes tell the mismatches apart: 5 for the number of polygons, 4 for the corners of one
  // polygon, 6 for a given id not below idCount. With 4 or 6, output already holds the values of
  // the corners before the mismatch.
  if (polygons.size() != set.UVPolygons.size()) return 5;
  // Resizing keeps numbers the caller passed in, so an id that no corner writes keeps its former
  // values, or 0 where the list grew.
  output.resize(3 * static_cast<std::size_t>(idCount));
  for (std::size_t i = 0; i < polygons.size(); ++i) {
    const CPolygon& given = polygons[i];
    const CPolygon& uvPolygon = set.UVPolygons[i];
    if (given.size() != uvPolygon.size()) return 4;
    for (std::uint32_t j = 0; j < given.size(); ++j) {
      if (given[j] >= idCount) return 6;
      // A corner without a valid UV vertex leaves its target as it was and is no error.
      if (uvPolygon[j] >= set.UVW.size()) continue;
      const CVector3& uvw = set.UVW[uvPolygon[j]];
      double* target = output.data() + 3 * static_cast<std::size_t>(given[j]);
      target[0] = uvw.x;
      target[1] = uvw.y;
      target[2] = uvw.z;
    }
  }
  return 0;
}

void CMeshIO::ExportUVArrays(std::vector<int>& polySizes, std::vector<int>& polyUVWIDs,
                             std::vector<double>& coordsUVW, std::size_t setIndex) const {
  const CUVSet& set = GetUVSet(setIndex);
  polySizes.clear();
  polyUVWIDs.clear();
  coordsUVW.clear();
  // Ids follow one another without separators, and the sizes tell where to cut: a triangle and a
  // quad give the sizes 3 and 4 and seven ids.
  polySizes.reserve(set.UVPolygons.size());
  for (const CPolygon& polygon : set.UVPolygons) {
    polySizes.push_back(static_cast<int>(polygon.size()));
    for (std::uint32_t j = 0; j < polygon.size(); ++j) {
      polyUVWIDs.push_back(static_cast<int>(polygon[j]));
    }
  }
  coordsUVW.reserve(3 * set.UVW.size());
  for (const CVector3& uvw : set.UVW) {
    coordsUVW.push_back(uvw.x);
    coordsUVW.push_back(uvw.y);
    coordsUVW.push_back(uvw.z);
  }
}

// ---- Polygon attributes ------------------------------------------------------

std::vector<std::string> CMeshIO::GetMaterialNames() const {
  return NamesWithDefault(Materials, "DefaultMat");
}

std::vector<int> CMeshIO::GetPolygonMaterials() const {
  // The numbers are positions in the list that GetMaterialNames returns for the same map; a name
  // added in between can shift them.
  return PolygonNameIndices(Materials, GetMaterialNames(), Polygons.size());
}

std::vector<std::string> CMeshIO::GetObjectNames() const {
  return NamesWithDefault(Objects, "DefaultObject");
}

std::vector<int> CMeshIO::GetPolygonObjects() const {
  return PolygonNameIndices(Objects, GetObjectNames(), Polygons.size());
}

CMeshIO::CNamedPolygons CMeshIO::GetObjectPolygons() const {
  CNamedPolygons result;
  ForEachRange(Objects, Polygons.size(),
               [&](const std::string& name, std::uint32_t first, std::uint32_t end) {
                 // Polygons before the first entry appear in no list here, whereas
                 // GetPolygonObjects gives them index 0.
                 std::vector<std::uint32_t>& list = result[name];
                 for (std::uint32_t i = first; i < end; ++i) list.push_back(i);
               });
  // Names in several entries collect ranges in key order, so lists ascend.
  return result;
}

CMeshIO::CNamedPolygons CMeshIO::GetGroupPolygons() const {
  CNamedPolygons result;
  ForEachRange(Groups, Polygons.size(),
               [&](const std::string& text, std::uint32_t first, std::uint32_t end) {
                 std::istringstream names(text);
                 std::string name;
                 // Splitting at white space puts a polygon under the text "a b" into both lists,
                 // so the lists of different names may overlap.
                 while (names >> name) {
                   std::vector<std::uint32_t>& list = result[name];
                   // "g a a" must not list its polygons twice.
                   if (!list.empty() && list.back() >= first) continue;
                   for (std::uint32_t i = first; i < end; ++i) list.push_back(i);
                 }
               });
  return result;
}

std::vector<int> CMeshIO::GetPolygonSmoothingGroups() const {
  std::vector<int> groups(Polygons.size(), 0);
  ForEachRange(SmoothingGroups, Polygons.size(),
               [&](const std::string& text, std::uint32_t first, std::uint32_t end) {
                 // Text that does not start with a number, such as "off", gives 0, the same as
                 // polygons before the first entry.
                 int number = 0;
                 // "%d" reads digits only, never locale-dependent text.
                 if (std::sscanf(text.c_str(), "%d", &number) != 1) number = 0;
                 std::fill(groups.begin() + first, groups.begin() + end, number);
               });
  return groups;
}

// ---- Array import and triangulation ------------------------------------------

int CMeshIO::SetFromArrays(const std::vector<int>& polySizes, const std::vector<int>& polyXYZIDs,
                           const std::vector<double>& coordsXYZ, const std::vector<int>& polyUVWIDs,
                           const std::vector<double>& coordsUVW,
                           const std::vector<int>& unmappedPolyIDs) {
  // The former content goes before anything is checked, and an error code leaves the record partly
  // filled, so only a successful return gives a usable mesh.
  Clear();
  AddUVSet("Default");

  // Whole triples only: 7 numbers make 2 points and the last number is ignored.
  const std::size_t xyzCount = coordsXYZ.size() / 3;
  std::size_t next = 0;
  Polygons.reserve(polySizes.size());
  for (const int size : polySizes) {
    // The negative test comes first, since the cast would turn a negative size into a huge one.
    // next does not pass the end of the list, so the subtraction cannot wrap.
    if (size < 0 || polyXYZIDs.size() - next < static_cast<std::size_t>(size)) {
      return IMPORT_BAD_XYZ_ID;
    }
    Polygons.emplace_back();
    CPolygon& polygon = Polygons.back();
    for (int j = 0; j < size; ++j) {
      const int id = polyXYZIDs[next++];
      if (id < 0 || static_cast<std::size_t>(id) >= xyzCount) return IMPORT_BAD_XYZ_ID;
      polygon.Append(static_cast<std::uint32_t>(id));
    }
  }

  Positions.reserve(xyzCount);
  for (std::size_t i = 0; i < xyzCount; ++i) {
    Positions.emplace_back(coordsXYZ[3 * i], coordsXYZ[3 * i + 1], coordsXYZ[3 * i + 2]);
  }

  const std::unordered_set<int> unmapped(unmappedPolyIDs.begin(), unmappedPolyIDs.end());
  const std::size_t uvwCount = coordsUVW.size() / 3;
  CUVSet& set = UVSets[0];
  set.UVPolygons.reserve(polySizes.size());
  next = 0;
  for (std::size_t k = 0; k < polySizes.size(); ++k) {
    set.UVPolygons.emplace_back();
    // An unmapped polygon keeps an empty entry, so both polygon lists stay parallel, and it takes
    // no UVW ids: with sizes 3, 4, 3 and polygon 1 unmapped, six ids are read in all.
    if (unmapped.count(static_cast<int>(k)) != 0) continue;
    const auto size = static_cast<std::size_t>(polySizes[k]);
    if (polyUVWIDs.size() - next < size) return IMPORT_BAD_UVW_ID;
    CPolygon& uvPolygon = set.UVPolygons.back();
    for (std::size_t j = 0; j < size; ++j) {
      const int id = polyUVWIDs[next++];
      if (id < 0 || static_cast<std::size_t>(id) >= uvwCount) return IMPORT_BAD_UVW_ID;
      uvPolygon.Append(static_cast<std::uint32_t>(id));
    }
  }

  set.UVW.reserve(uvwCount);
  for (std::size_t i = 0; i < uvwCount; ++i) {
    set.UVW.emplace_back(coordsUVW[3 * i], coordsUVW[3 * i + 1], coordsUVW[3 * i + 2]);
  }
  return IMPORT_SUCCESS;
}

std::vector<int> CMeshIO::CheckTriangulation(const std::vector<int>& polySizes,
                                             const std::vector<int>& polyXYZIDs,
                                             const std::vector<int>& polyUVWIDs,
                                             const std::vector<int>& triangleXYZIDs,
                                             const std::vector<int>& unmappedPolyIDs) {
  static const char* const kBadLists =
      "Bad formed PolyXYZIDs and TriangleXYZIDs lists. A vertex ID present in triangleXYZIDs is "
      "not found again into the corresponding polygon of PolyXYZIDs.";
  const std::unordered_set<int> unmapped(unmappedPolyIDs.begin(), unmappedPolyIDs.end());
  std::vector<int> result;
  // The XYZ ids and the triangles cover every polygon, the UVW ids only the
  // mapped ones (as SetFromArrays reads them), so each list keeps its own
  // position.
  std::size_t xyzOffset = 0;
  std::size_t uvwOffset = 0;
  std::size_t trianglePosition = 0;
  for (std::size_t k = 0; k < polySizes.size(); ++k) {
    if (polySizes[k] < 0) throw CEx(kBadLists);
    const auto n = static_cast<std::size_t>(polySizes[k]);
    // A polygon of n corners is cut into n - 2 triangles: a pentagon takes 9 ids from the triangle
    // list, and one with fewer than three corners takes none.
    const std::size_t cornerCount = n >= 3 ? 3 * (n - 2) : 0;
    if (polyXYZIDs.size() - std::min(xyzOffset, polyXYZIDs.size()) < n ||
        triangleXYZIDs.size() - std::min(trianglePosition, triangleXYZIDs.size()) < cornerCount) {
      throw CEx(kBadLists);
    }
    // The triangles of an unmapped polygon are passed over without a lookup and add nothing, so
    // the result is then shorter than triangleXYZIDs.
    if (unmapped.count(static_cast<int>(k)) == 0) {
      if (polyUVWIDs.size() - std::min(uvwOffset, polyUVWIDs.size()) < n) throw CEx(kBadLists);
      for (std::size_t c = 0; c < cornerCount; ++c) {
        const int id = triangleXYZIDs[trianglePosition + c];
        // Finds which corner of the polygon the triangle id is and takes the UVW id at the same
        // corner. XYZ ids 7, 8, 9, 10 with UVW ids 0, 1, 2, 3 turn the triangle 7, 9, 10 into 0,
        // 2, 3. If an XYZ id occurs twice in the polygon, its first corner is used.
        std::size_t p = 0;
        while (p < n && polyXYZIDs[xyzOffset + p] != id) ++p;
        if (p == n) throw CEx(kBadLists);
        result.push_back(polyUVWIDs[uvwOffset + p]);
      }
      uvwOffset += n;
    }
    xyzOffset += n;
    trianglePosition += cornerCount;
  }
  return result;
}

void CMeshIO::FinishImport(std::size_t setIndex) {
  CUVSet& set = GetUVSetForWrite(setIndex);
  // The new UV id of each 3D vertex, by vertex id: a file without UVs asks
  // one for every vertex, where a hash map would cost several times the ids.
  std::vector<std::uint32_t> newIDs(Positions.size(), kAbsentID);
  std::vector<std::uint32_t> newVertices;  // the XYZ vertex of each new UV id
  // New ids continue after the existing ones: with 10 UV vertices, the first corner lacking an id,
  // at 3D vertex 5, gets id 10, the next such vertex gets 11, and a later corner at vertex 5 gets
  // 10 again.
  const auto firstNew = static_cast<std::uint32_t>(set.UVW.size());
  const std::size_t count = std::min(Polygons.size(), set.UVPolygons.size());
  for (std::size_t i = 0; i < count; ++i) {
    const CPolygon& polygon = Polygons[i];
    CPolygon& uvPolygon = set.UVPolygons[i];
    const std::uint32_t corners = std::min(polygon.size(), uvPolygon.size());
    for (std::uint32_t j = 0; j < corners; ++j) {
      // Corners that the reader gave an id keep it; only absent ones are filled.
      if (uvPolygon[j] != kAbsentID) continue;
      const std::uint32_t vertex = polygon[j];
      // A corner without a 3D vertex has no position to lend: it stays
      // without UV id, and the builders see it as a bad id.
      if (vertex >= Positions.size()) continue;
      std::uint32_t& id = newIDs[vertex];
      if (id == kAbsentID) {
        id = firstNew + static_cast<std::uint32_t>(newVertices.size());
        newVertices.push_back(vertex);
      }
      uvPolygon[j] = id;
    }
  }
  set.UVW.reserve(set.UVW.size() + newVertices.size());
  // Points are appended in the order their ids were given out, so entry k of newVertices lands at
  // index firstNew + k, the id that its corners already hold.
  for (const std::uint32_t vertex : newVertices) set.UVW.push_back(Positions[vertex]);
  // These lists were derived from corners as they stood before the new ids, so they are dropped
  // and rebuilt at the next request.
  set.UVVertexPolygons.clear();
}

}  // namespace NTZR
