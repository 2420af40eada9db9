/*
 * Turns the text of OBJ files into positions and corner ids. One loop opens the file and passes
 * each line's first word and the rest of its stream to a callback, in file order; that order
 * matters because negative indices count back from the positions read so far. The soup reader is
 * such a callback, and the plain corner loops are converted from its result.
 */
#include "testsupport/objtestreader.h"

#include <cstdlib>
#include <fstream>
#include <locale>
#include <stdexcept>

#include "testsupport/meshfolder.h"

namespace NTZRTest {

void ForEachObjLine(const std::string& fileName,
                    const std::function<void(const std::string&, std::istringstream&)>& readLine) {
  const std::string path = MeshPath(fileName);
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot open " + path);
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream in(line);
    in.imbue(std::locale::classic());
    std::string tag;
    in >> tag;
    // A blank line gets here with an empty tag, so a callback has to expect one.
    readLine(tag, in);
  }
}

SObjSoup ReadObjSoup(const std::string& fileName) {
  SObjSoup soup;
  ForEachObjLine(fileName, [&soup](const std::string& tag, std::istringstream& in) {
    if (tag == "v") {
      double x = 0.0, y = 0.0, z = 0.0;
      in >> x >> y >> z;
      soup.positions.emplace_back(x, y, z);
    } else if (tag == "f") {
      NTZR::CMVector<4, std::uint32_t> corners;
      std::string corner;
      while (in >> corner) {
        const char* text = corner.c_str();
        char* end = nullptr;
        // Parsing stops at the first slash, so "7/2/5" gives 7; end stays equal to text when the
        // corner has no leading number.
        const long index = std::strtol(text, &end, 10);
        const long count = static_cast<long>(soup.positions.size());
        long zeroBased = -1;
        if (end != text && index > 0) zeroBased = index - 1;
        // With 8 positions read, -1 becomes 7, while -9 becomes -1 and so ends up as the invalid
        // id below.
        if (end != text && index < 0) zeroBased = count + index;
        corners.Append(zeroBased >= 0 ? static_cast<std::uint32_t>(zeroBased) : 0xFFFFFFF0u);
      }
      soup.polygons.push_back(corners);
    }
  });
  return soup;
}

SObjPolygons ReadObjPolygons(const std::string& fileName) {
  const SObjSoup soup = ReadObjSoup(fileName);
  SObjPolygons obj;
  obj.positions = soup.positions;
  for (const auto& polygon : soup.polygons) {
    std::vector<std::uint32_t>& corners = obj.polygons.emplace_back();
    for (std::uint32_t i = 0; i < polygon.size(); ++i) corners.push_back(polygon[i]);
  }
  return obj;
}

std::vector<NTZR::CMVector<4, std::uint32_t>> MakePolygons(
    const std::vector<std::vector<std::uint32_t>>& lists) {
  std::vector<NTZR::CMVector<4, std::uint32_t>> polygons;
  for (const auto& list : lists) {
    NTZR::CMVector<4, std::uint32_t> ids;
    for (std::uint32_t id : list) ids.Append(id);
    polygons.push_back(ids);
  }
  return polygons;
}

}  // namespace NTZRTest
