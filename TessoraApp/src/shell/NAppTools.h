#pragma once

#include <string>

// The application's free helpers for file names.
namespace AppTools {

// The next version of a file name: the stem's last three characters read as
// a number n give stem + (n + 1) written with at least three digits;
// otherwise (or for a stem under 4 characters) "001" is appended. The stem
// is the path without "." + extension; a path not ending so loses its last
// 4 characters. A path of 3 characters or fewer is returned unchanged.
//   ("scene_009.fbx", "fbx") -> "scene_010.fbx", ("ab.obj", "obj") -> "ab001.obj"
std::string MakeNewVersionPath(const std::string& path, const std::string& extension);

// The extension of the file name of a path, without its dot; empty when the
// name has none.
std::string GetFileExtension(const std::string& path);

// The path without "." + its extension.
std::string RemoveFileExtension(const std::string& path);

// The name Save writes: the path of the last loaded file with the suffix
// before its extension, unless the name already ends with the suffix (the
// suffix is added once, never twice).
//   ("/m/model.obj", "_uv") -> "/m/model_uv.obj"; ("/m/model_uv.obj", "_uv")
//   -> "/m/model_uv.obj"
std::string MakeSavePath(const std::string& lastLoadedFile, const std::string& suffix);

// A path as the user gave it (pasted, dropped, picked): every double quote
// and the blanks at both ends removed, every "\" turned into "/".
//   "\"C:\\m\\model.obj\" " -> "C:/m/model.obj"
std::string CleanUserPath(const std::string& text);

}  // namespace AppTools
