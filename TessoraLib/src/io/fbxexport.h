#pragma once

#include <set>
#include <string>
#include <vector>

#include "engine/cmeshio.h"
#include "platform/scenefile.h"

namespace NTZR {

// The index in mesh.UVSets of the first UV layer whose name is no UV set name
// of record, or -1.
int FindUnmatchedUVElement(const CMeshIO& record, const CSceneFile::CMesh& mesh);

// File-dialog filter text of the reader (writer) formats whose extensions are
// not all in leftOut, in registry order: each format's description and "|",
// and with patterns also its patterns ("*.ext", several joined by ';') and
// "|"; the one trailing '|' removed.
std::string GetReaderFilter(const std::set<std::string>& leftOut, bool withPatterns);
std::string GetWriterFilter(const std::set<std::string>& leftOut, bool withPatterns);

// The descriptions of the writer formats not left out, in registry order.
std::vector<std::string> GetWriterFormats(const std::set<std::string>& leftOut);

// The position, among the writer formats not left out, of the first whose
// extension equals extension byte for byte; -1 when there is none.
int GetWriterFormatIndex(const std::set<std::string>& leftOut, const std::string& extension);

// The same over a given format list (the registry's, or one made by a test).
std::string BuildFormatFilter(const std::vector<CSceneFile::CFormat>& formats,
                              const std::set<std::string>& leftOut, bool withPatterns);
std::vector<std::string> ListFormatDescriptions(const std::vector<CSceneFile::CFormat>& formats,
                                                const std::set<std::string>& leftOut);
int FindFormatIndex(const std::vector<CSceneFile::CFormat>& formats,
                    const std::set<std::string>& leftOut, const std::string& extension);

}  // namespace NTZR
