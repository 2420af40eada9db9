#pragma once

#include <set>
#include <string>
#include <vector>

#include "engine/cmeshio.h"
#include "platform/scenefile.h"

namespace NTZR {

// Writes the record to path as a scene file, with every UV set of the record.
//
// When the record keeps the scene of an FBX import whose file is still as it
// was read (size and time), that file's node tree is written back with only
// the UV layers replaced, each geometry's in its own order (see
// ReplaceTreeUVs in io/fbxwriteback.h):
// everything else in it comes back as the file has it. A file that changed
// since gives a fresh scene built from the record as below, and note says
// so; a file whose tree cannot be read gives 10, note saying why, and
// nothing written.
// When the record keeps the scene of any other import (record.KeptScene), that
// scene is written back with only its UV sets replaced: for each object path
// of the record (ascending), the mesh node it names gets, per record UV set,
// a UV layer of the set's name (the mesh's own, or with recycle an unmatched
// one renamed, or a new one), refilled by polygon vertex with the set's UVs
// renumbered per object; UV layers whose names no record set has are then
// removed. The kept scene is changed by this.
// Otherwise a scene is built for this one export: a node "meshNode0" with a
// mesh "mesh0" over the record's positions and polygons, its normals (when
// every polygon has a normal polygon of its size; otherwise those its
// smoothing groups give, flat for polygons in none), its materials (when the
// materials map has an entry: one Phong material per name after
// "DefaultMat", diffuse from MaterialColours; "DefaultMat" polygons get
// none), smoothing groups (when the map has an entry) and every UV set.
//
// fileVersion is the FBX version text (see GetFbxBinaryVersion; "" keeps a
// written-back file's own version from 7.1 to 7.7, else 7.4);
// formatDescription names a writer of GetWriterFormats (no match: FBX
// binary). The file is written beside the target and renamed over it, so a
// failure leaves an older file as it was.
//
// Returns 0; 3 when the file cannot be written; 7 for an unknown file
// version; 9 when the record's lists disagree (a polygon id without a
// position, a UV polygon whose corner count differs from its polygon's, a
// UV id without a UV vertex). Throws CEx "Saved FBX data doesn't match to
// the loaded one (1)." when an object path names no node of the kept scene,
// "(2)." when it ends at a node without a mesh, and "(3)." when the object's
// polygons differ from the mesh's in count or corner counts.
int ExportFBX(CMeshIO& record, const std::string& path, const std::string& fileVersion,
              const std::string& formatDescription, bool recycle, std::string* note = nullptr);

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
