// The numbers that outlive a build: the ids of the library commands, which
// every panel, hotkey and script reaches by id and which users' scripts and
// settings carry, and the feature tree's "no feature" id. The rest of the
// tests name ids from the header, so a renumbering there fails here.
#include <gtest/gtest.h>

#include "feature/FeatureIds.h"

namespace {

struct SPinnedId {
  const char* name;
  int id;
  int number;
};

TEST(FeatureIdsTest, StoredCommandIdsKeepTheirNumbers) {
  // clang-format off
  const SPinnedId pinned[] = {
      {"TZRID_CMD_SAVE", TZRID_CMD_SAVE, 1},
      {"TZRID_CMD_LOAD", TZRID_CMD_LOAD, 2},
      {"TZRID_CMD_INIT_LIB", TZRID_CMD_INIT_LIB, 3},
      {"TZRID_CMD_UNDO", TZRID_CMD_UNDO, 4},
      {"TZRID_CMD_REDO", TZRID_CMD_REDO, 5},
      {"TZRID_CMD_UNFOLD", TZRID_CMD_UNFOLD, 6},
      {"TZRID_CMD_LOAD_USER_TEXTURE", TZRID_CMD_LOAD_USER_TEXTURE, 7},
      {"TZRID_CMD_PACK", TZRID_CMD_PACK, 8},
      {"TZRID_CMD_OPTIMIZE", TZRID_CMD_OPTIMIZE, 10},
      {"TZRID_CMD_ISLAND_PROPERTIES", TZRID_CMD_ISLAND_PROPERTIES, 11},
      {"TZRID_CMD_ISLAND_GROUPS", TZRID_CMD_ISLAND_GROUPS, 12},
      {"TZRID_CMD_SET", TZRID_CMD_SET, 13},
      {"TZRID_CMD_RESET_PREFS", TZRID_CMD_RESET_PREFS, 14},
      {"TZRID_CMD_RESET_VARS", TZRID_CMD_RESET_VARS, 15},
      {"TZRID_CMD_GET", TZRID_CMD_GET, 16},
      {"TZRID_CMD_GET_AS_STRING", TZRID_CMD_GET_AS_STRING, 17},
      {"TZRID_CMD_COUNT", TZRID_CMD_COUNT, 18},
      {"TZRID_CMD_TEST", TZRID_CMD_TEST, 19},
      {"TZRID_CMD_SAVE_PREFERENCES", TZRID_CMD_SAVE_PREFERENCES, 20},
      {"TZRID_CMD_CUT", TZRID_CMD_CUT, 21},
      {"TZRID_CMD_WELD", TZRID_CMD_WELD, 22},
      {"TZRID_CMD_RESET_TO_3D", TZRID_CMD_RESET_TO_3D, 23},
      {"TZRID_CMD_CONSTRAIN", TZRID_CMD_CONSTRAIN, 24},
      {"TZRID_CMD_MOVE", TZRID_CMD_MOVE, 25},
      {"TZRID_CMD_SELECT_SIMILAR_ISLANDS", TZRID_CMD_SELECT_SIMILAR_ISLANDS, 26},
      {"TZRID_CMD_UVSET", TZRID_CMD_UVSET, 27},
      {"TZRID_CMD_HIDE", TZRID_CMD_HIDE, 28},
      {"TZRID_CMD_LOAD_PREFS", TZRID_CMD_LOAD_PREFS, 29},
      {"TZRID_CMD_GENERATE_SCRIPTING_HELP", TZRID_CMD_GENERATE_SCRIPTING_HELP, 30},
      {"TZRID_CMD_QUIT", TZRID_CMD_QUIT, 31},
      {"TZRID_CMD_ISLAND_COPY_UV", TZRID_CMD_ISLAND_COPY_UV, 32},
      {"TZRID_CMD_ISLAND_COPY_EDGESEL", TZRID_CMD_ISLAND_COPY_EDGESEL, 33},
      {"TZRID_CMD_ISLAND_COPY", TZRID_CMD_ISLAND_COPY, 34},
      {"TZRID_CMD_SYMMETRY_SET", TZRID_CMD_SYMMETRY_SET, 35},
      {"TZRID_CMD_PS_EXPORT", TZRID_CMD_PS_EXPORT, 36},
      {"TZRID_CMD_RASTER_EXPORT", TZRID_CMD_RASTER_EXPORT, 37},
      {"TZRID_CMD_SELECT", TZRID_CMD_SELECT, 38},
      {"TZRID_CMD_DEFORM", TZRID_CMD_DEFORM, 39},
      {"TZRID_CMD_PAINT_MAP", TZRID_CMD_PAINT_MAP, 40},
      {"TZRID_NO_FEATURE_ID", TZRID_NO_FEATURE_ID, 5002},
  };
  // clang-format on
  for (const SPinnedId& entry : pinned) EXPECT_EQ(entry.id, entry.number) << entry.name;
}

}  // namespace
