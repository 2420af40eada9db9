#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Scene files made in code that push the scene readers to their limits:
// deep nesting, model hierarchies built from connections, and counts that
// the bytes cannot hold.
namespace NTZRTest {

// An ASCII FBX 7.4 file with the given bodies of its "Objects" and
// "Connections" sections.
std::string AsciiFbx(const std::string& objects, const std::string& connections);

// An ASCII FBX model (a null node without geometry) of that id, named "m<id>".
std::string AsciiFbxModel(std::int64_t id);

// An "OO" connection: child below parent (0: the scene's root).
std::string AsciiFbxLink(std::int64_t child, std::int64_t parent);

// An ASCII FBX file whose models 1..depth hang each below the previous one,
// the first below the root: a node hierarchy depth levels deep, no polygon.
std::string AsciiFbxModelChain(int depth);

// An ASCII FBX file of depth blocks nested in each other.
std::string AsciiFbxNestedBlocks(int depth);

// A binary FBX 7.4 file (32-bit record layout) of depth node records nested
// in each other.
std::string BinaryFbxNestedRecords(int depth);

// A binary FBX 7.4 file with one record holding an int32 array property
// that claims count values, stored with encoding (0 raw, 1 deflate) in
// payload.
std::string BinaryFbxIntArray(std::uint32_t count, std::uint32_t encoding,
                              const std::string& payload);

// A Collada file with a visual scene of depth nested nodes.
std::string ColladaNestedNodes(int depth);

}  // namespace NTZRTest
