#pragma once

#include <string>

#include "value/cval.h"

// The one-line summary of a group's or island's packing table ("TopoStable.
// Pack") that the group labels in the UV view append to the group's name: a
// blank, then for each setting the table holds, in a fixed order, "Q" +
// resolution, "M" + mutations, "Margin " + margin (these three run on with
// no blank after their value), "Stack ", "Box " or "Frontier ", the
// pre-orientation letter (".  ", "H ", "V ", "X ", "Y ", "Z "), and "Step=",
// "min=", "Max=" with the rotation step and limits each followed by a blank.
// Values are the value tree's storage texts. An empty table gives " ".
std::string GetPackSummary(const NTZR::CVal& pack);
