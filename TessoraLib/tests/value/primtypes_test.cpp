/*
 * Checks that kinds 1 to 6 and their names convert into each other, and that anything else falls
 * back to the default in both directions.
 */
#include "value/primtypes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using NTZR::PRIMTYPES;

// Holds the name by pointer so that a test can compare addresses and not just text.
struct NamedKind {
  int kind;
  const std::string* name;
};

// The kinds are written as plain numbers, so renumbering the enum makes the round trip fail.
const NamedKind kNamedKinds[] = {
    {1, &NTZR::kPrimTypeVertex},  {2, &NTZR::kPrimTypeEdge},   {3, &NTZR::kPrimTypeTriangle},
    {4, &NTZR::kPrimTypePolygon}, {5, &NTZR::kPrimTypeIsland}, {6, &NTZR::kPrimTypeIslandGroup},
};

TEST(PrimTypes, NamesAreTheStoredTexts) {
  EXPECT_EQ(NTZR::kPrimTypeDefault, "Default");
  EXPECT_EQ(NTZR::kPrimTypeVertex, "Vertex");
  EXPECT_EQ(NTZR::kPrimTypeEdge, "Edge");
  EXPECT_EQ(NTZR::kPrimTypeTriangle, "Triangle");
  EXPECT_EQ(NTZR::kPrimTypePolygon, "Polygon");
  EXPECT_EQ(NTZR::kPrimTypeIsland, "Island");
  EXPECT_EQ(NTZR::kPrimTypeIslandGroup, "IslandGroup");
}

TEST(PrimTypes, EachKindAndItsNameRoundTrip) {
  for (const NamedKind& entry : kNamedKinds) {
    const auto kind = static_cast<PRIMTYPES>(entry.kind);
    // The name is the shared constant itself, not a copy of its text.
    EXPECT_EQ(&NTZR::PrimTypeName(kind), entry.name) << entry.kind;
    EXPECT_EQ(NTZR::PrimTypeFromName(*entry.name), kind) << *entry.name;
  }
}

TEST(PrimTypes, AnyOtherKindIsNamedDefault) {
  // 0 and 7 lie directly on either side of the named range.
  for (int kind : {0, -1, 7, 1000}) {
    EXPECT_EQ(&NTZR::PrimTypeName(static_cast<PRIMTYPES>(kind)), &NTZR::kPrimTypeDefault) << kind;
  }
}

TEST(PrimTypes, OnlyAnExactNameGivesAKind) {
  // Matching allows no difference in case, blanks or length.
  for (const char* name : {"Default", "vertex", "VERTEX", "Vertex ", " Edge", "Islandgroup",
                           "Island Group", "", "Poly"}) {
    EXPECT_EQ(NTZR::PrimTypeFromName(name), NTZR::PRIMTYPE_DEFAULT) << '"' << name << '"';
  }
}

}  // namespace
