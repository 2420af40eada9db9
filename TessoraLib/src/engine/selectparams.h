#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "value/ctaskparams.h"
#include "value/primtypes.h"

namespace NTZR {

// Parameters of the select task, the one task behind every selection: an
// action switch (Select, DeSelect, Highlight, ...), a mode switch or table
// (IDs, Loop, ShortestPath, PolyArea, Raycast, Auto, ...) and the options of
// each mode. Only "PrimType" ("Default") is present by default; the viewport
// and the panels switch on what they need. Mind "DeSelect": the hide and
// island group parameters spell it "Deselect".
class CTaskSelectParams : public CTaskParams<CTaskSelectParams> {
 public:
  using CTaskParams::CTaskParams;
  CTaskSelectParams(const CTaskSelectParams& other) = default;

  // The defaults with up to four options switched on, for one-shot
  // selections: the first option names the action, the second the mode, as
  // in ("#Highlight bool", "#Loop table", "#Null bool", "#Null bool"). Each
  // option is a declaration: a missing entry is declared from it, then a bool
  // is set true (other types are left as they are). The second to fourth
  // options are skipped when they are the placeholder "#Null bool".
  CTaskSelectParams(std::string option1, std::string option2, std::string option3,
                    std::string option4);

  // The select schema in its fixed order, newly built on every call.
  static CRef MakeSchema();

  // The automatic seams' request as the Auto Seams panel starts it, before
  // its master tool adds the "Auto" keys: the defaults, "Select" and
  // "ResetBefore" on, edges over a working set of islands, the map
  // "Protect" guarding, visible islands only.
  static CTaskSelectParams MakeAutoSeamsRequest();

  // "PrimType" as a kind (an unknown name gives PRIMTYPE_DEFAULT). Throws
  // CVal::CExNotFound when absent, CVal::CExBadType when not a string.
  PRIMTYPES GetPrimType() const;
  // Writes the kind's name into the existing "PrimType"; creates nothing.
  void SetPrimType(PRIMTYPES kind);

  // "WorkingSetPrimType" as a kind; PRIMTYPE_DEFAULT when absent.
  PRIMTYPES GetWorkingSetPrimType() const;
  // Writes the kind's name, adding the entry ("Default", flag addDefault)
  // first when absent.
  void SetWorkingSetPrimType(PRIMTYPES kind);

  // "ShortestPath.StartID" / "ShortestPath.EndID"; -1 when absent.
  std::int32_t GetShortestPathStartID() const;
  std::int32_t GetShortestPathEndID() const;

  // The number of ids in "IDs"; 0 when absent.
  std::size_t GetIDsNB() const;
  // The id at index of "IDs"; -1 (all bits set) when absent or when index is
  // not below the number of ids.
  std::uint32_t GetID(std::size_t index) const;
  // A copy of "IDs"; empty when absent.
  std::vector<std::int32_t> GetIDs() const;
  // Replaces the content of ids by "IDs" (read without refreshing); leaves it
  // empty when absent.
  void CopyIDs(std::vector<std::uint32_t>& ids) const;
  // Sets "IDs" to a new empty array, replacing any entry of that key.
  void EnableIDs();
  // Appends id to "IDs", adding an empty array first when absent.
  void AddID(std::int32_t id);
  // The typed accessors above throw CVal::CExBadType for an entry of another
  // type.
};

}  // namespace NTZR
