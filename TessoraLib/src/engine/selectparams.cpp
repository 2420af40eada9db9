/*
 * Declares the keys of a selection request and gives typed access to them. A request starts from
 * the schema's defaults; the option constructor and MakeAutoSeamsRequest then switch on further
 * entries, and the task's side reads them back through the getters. All state lives in the value
 * tree itself, so the getters test for an optional entry before reading it and return a fallback
 * when it is absent. PrimType is the exception: it is expected to be there already, for reading as
 * well as for writing.
 */
#include "engine/selectparams.h"

#include <utility>

#include "value/paramschema.h"

namespace NTZR {

namespace {

// This is -1 seen as an unsigned number, so a stored id of -1 reads the same as a missing one.
constexpr std::uint32_t kNoID = 0xFFFFFFFFu;

// The ids of params, or null when params has none.
const CVal* FindIDs(const CVal& params) {
  // The pointer refers to the entry inside params and is owned by it; use it before params changes
  // and don't keep it. The test comes first so that a missing entry gives null, which the callers
  // below check for.
  return params.Exists(NParamSchema::NSelect::kIDs) ? params.GetNode(NParamSchema::NSelect::kIDs) : nullptr;
}

}  // namespace

CTaskSelectParams CTaskSelectParams::MakeAutoSeamsRequest() {
  // Starting from the defaults matters here: they supply PrimType, which SetPrimType can only
  // overwrite. WorkingSetPrimType is not among them, and its setter adds it.
  CTaskSelectParams params(CVal::FLAG_ADD_DEFAULT);
  params.Enable("Select");
  params.Enable("ResetBefore");
  params.SetPrimType(PRIMTYPE_EDGE);
  params.SetWorkingSetPrimType(PRIMTYPE_ISLAND);
  params.Add("ProtectMapName", NewVal("Protect"));
  params.Add("FilterIslandVisible", NewVal(true));
  return params;
}

CTaskSelectParams::CTaskSelectParams(std::string option1, std::string option2, std::string option3,
                                     std::string option4)
    : CTaskParams(static_cast<std::uint32_t>(FLAG_ADD_DEFAULT)) {
  // The first option is enabled without a test for the placeholder, since a request needs an
  // action. For ("#Highlight bool", "#Loop table", "#Null bool", "#Null bool") this sets Highlight
  // to true, the loop declares Loop, and the last two are skipped.
  Enable(option1);
  for (const std::string* option : {&option2, &option3, &option4}) {
    // The comparison is on the whole declaration string, so a placeholder must be spelled exactly
    // like kNull; with other spacing it would be enabled as an ordinary option.
    if (*option != NParamSchema::NSelect::kNull) Enable(*option);
  }
}

CRef CTaskSelectParams::MakeSchema() {
  CRef schema = NewValOfType(TYPE_TABLE, FLAG_NONE);
  CVal& table = *schema;
  // Added as a value rather than from a declaration string, so that the default name comes from
  // the same constant that SetWorkingSetPrimType uses. FLAG_ADD_DEFAULT is what puts it into
  // parameters built from the defaults.
  table.Add(NParamSchema::NSelect::kPrimType, NewVal(kPrimTypeDefault, FLAG_ADD_DEFAULT));
  AddFormatted(table, NParamSchema::NSelect::kIDs);
  AddFormatted(table, NParamSchema::NSelect::kNull);
  AddFormatted(table, NParamSchema::NSelect::kAll);
  AddFormatted(table, NParamSchema::NSelect::kList);
  AddFormatted(table, NParamSchema::NSelect::kEdgesAsPolyAndPolySideIDs);
  AddFormatted(table, NParamSchema::NSelect::kNames);
  // ShortestPath goes in before its StartID and EndID, and PolyArea before its angles and
  // smoothing entries, since a later declaration of the parent would drop them.
  AddFormatted(table, NParamSchema::NSelect::kShortestPath);
  AddFormatted(table, NParamSchema::NSelect::kShortestPath_StartID);
  AddFormatted(table, NParamSchema::NSelect::kShortestPath_EndID);
  AddFormatted(table, NParamSchema::NSelect::kPolyArea);
  AddFormatted(table, NParamSchema::NSelect::kPolyArea_AbsoluteAngle);
  AddFormatted(table, NParamSchema::NSelect::kPolyArea_RelativeAngle);
  AddFormatted(table, NParamSchema::NSelect::kPolyArea_SmoothMix);
  AddFormatted(table, NParamSchema::NSelect::kPolyArea_SmoothIterations);
  // Loop carries no default, so its defaulted members reach a parameter value
  // only when a caller enables them.
  AddFormatted(table, NParamSchema::NSelect::kLoop);
  AddFormatted(table, NParamSchema::NSelect::kLoop_MaxNum);
  AddFormatted(table, NParamSchema::NSelect::kLoop_MaxAngle);
  AddFormatted(table, NParamSchema::NSelect::kLoop_GeometryBased);
  AddFormatted(table, NParamSchema::NSelect::kSelect);
  AddFormatted(table, NParamSchema::NSelect::kDeSelect);
  AddFormatted(table, NParamSchema::NSelect::kMirror);
  AddFormatted(table, NParamSchema::NSelect::kXYZSpace);
  AddFormatted(table, NParamSchema::NSelect::kHighlight);
  AddFormatted(table, NParamSchema::NSelect::kKeepHighlighted);
  AddFormatted(table, NParamSchema::NSelect::kGrow);
  AddFormatted(table, NParamSchema::NSelect::kUnGrow);
  AddFormatted(table, NParamSchema::NSelect::kResetBefore);
  AddFormatted(table, NParamSchema::NSelect::kResetBeforeIfUnselected);
  AddFormatted(table, NParamSchema::NSelect::kHighlighted);
  AddFormatted(table, NParamSchema::NSelect::kFilterIslandVisible);
  AddFormatted(table, NParamSchema::NSelect::kFilterIslandSelected);
  AddFormatted(table, NParamSchema::NSelect::kRaycast);
  AddFormatted(table, NParamSchema::NSelect::kAutoHideIslands);
  AddFormatted(table, NParamSchema::NSelect::kBorder);
  AddFormatted(table, NParamSchema::NSelect::kParallel);
  AddFormatted(table, NParamSchema::NSelect::kSelected);
  AddFormatted(table, NParamSchema::NSelect::kCrossing);
  AddFormatted(table, NParamSchema::NSelect::kArc);
  AddFormatted(table, NParamSchema::NSelect::kObjects);
  AddFormatted(table, NParamSchema::NSelect::kPolyGroups);
  AddFormatted(table, NParamSchema::NSelect::kMaterials);
  AddFormatted(table, NParamSchema::NSelect::kSmoothingGroups);
  AddFormatted(table, NParamSchema::NSelect::kInterpretIDsUsingOriginalUVWPolys);
  AddFormatted(table, NParamSchema::NSelect::kExtremitiesFinder);
  AddFormatted(table, NParamSchema::NSelect::kNetwork);
  AddFormatted(table, NParamSchema::NSelect::kSegmentation);
  AddFormatted(table, NParamSchema::NSelect::kSharpestEdges);
  AddFormatted(table, NParamSchema::NSelect::kWorkingSetPrimType);
  AddFormatted(table, NParamSchema::NSelect::kPyramidalFrustum_Section);
  AddFormatted(table, NParamSchema::NSelect::kPyramidalFrustum_SectionNormal);
  AddFormatted(table, NParamSchema::NSelect::kPyramidalFrustum_Height);
  AddFormatted(table, NParamSchema::NSelect::kPyramidalFrustum_Apex);
  // Organic likewise comes ahead of the two entries that belong to it.
  AddFormatted(table, NParamSchema::NSelect::kOrganic);
  AddFormatted(table, NParamSchema::NSelect::kOrganic_SegAmount);
  AddFormatted(table, NParamSchema::NSelect::kOrganic_UsePipesCutter);
  AddFormatted(table, NParamSchema::NSelect::kProtectMapName);
  AddFormatted(table, NParamSchema::NSelect::kReturnEdgesSel);
  // Auto comes before its members: declaring a table replaces it, members
  // included.
  AddFormatted(table, NParamSchema::NSelect::kAuto);
  AddFormatted(table, NParamSchema::NSelect::kAuto_ReWeld_Threshold);
  AddFormatted(table, NParamSchema::NSelect::kAuto_ReWeld_PolyMax);
  AddFormatted(table, NParamSchema::NSelect::kAuto_Skeleton);
  AddFormatted(table, NParamSchema::NSelect::kAuto_Skeleton_SegLevels);
  AddFormatted(table, NParamSchema::NSelect::kAuto_Box_ActiveEdges);
  // The parent-first order also holds one level further down: QuasiDevelopable is declared inside
  // Auto before its own settings, as Skeleton is before SegLevels.
  AddFormatted(table, NParamSchema::NSelect::kAuto_QuasiDevelopable);
  AddFormatted(table, NParamSchema::NSelect::kAuto_QuasiDevelopable_Developability);
  AddFormatted(table, NParamSchema::NSelect::kAuto_QuasiDevelopable_IslandPolyNBMin);
  AddFormatted(table, NParamSchema::NSelect::kAuto_QuasiDevelopable_AreaMinRatio);
  AddFormatted(table, NParamSchema::NSelect::kAuto_QuasiDevelopable_FitCones);
  AddFormatted(table, NParamSchema::NSelect::kAuto_QuasiDevelopable_Straighten);
  AddFormatted(table, NParamSchema::NSelect::kAuto_QuasiDevelopable_IslandsNB);
  AddFormatted(table, NParamSchema::NSelect::kAuto_SharpEdges_AngleMin);
  AddFormatted(table, NParamSchema::NSelect::kAuto_Spectral_Vectors);
  return schema;
}

PRIMTYPES CTaskSelectParams::GetPrimType() const { return NTaskParams::GetPrimType(*this); }

void CTaskSelectParams::SetPrimType(PRIMTYPES kind) { NTaskParams::SetPrimType(*this, kind); }

PRIMTYPES CTaskSelectParams::GetWorkingSetPrimType() const {
  // A missing entry is normal here, as the schema's defaults leave it out, so it gives the default
  // kind where GetPrimType would throw.
  if (!Exists(NParamSchema::NSelect::kWorkingSetPrimType)) return PRIMTYPE_DEFAULT;
  return PrimTypeFromName(GetStringByPath(NParamSchema::NSelect::kWorkingSetPrimType));
}

void CTaskSelectParams::SetWorkingSetPrimType(PRIMTYPES kind) {
  if (!Exists(NParamSchema::NSelect::kWorkingSetPrimType)) {
    // GetStringRefByPath needs an existing string to refer to, so the entry is created first. Its
    // "Default" is overwritten at once: for PRIMTYPE_ISLAND the entry ends up holding that kind's
    // name.
    Add(NParamSchema::NSelect::kWorkingSetPrimType, NewVal(kPrimTypeDefault, FLAG_ADD_DEFAULT));
  }
  // Assigning through the reference changes the text in place and keeps the entry and its flag.
  GetStringRefByPath(NParamSchema::NSelect::kWorkingSetPrimType) = PrimTypeName(kind);
}

// An id of -1 stored by a caller can't be told from an absent one; the same goes for the end id.
std::int32_t CTaskSelectParams::GetShortestPathStartID() const {
  return Exists(NParamSchema::NSelect::kShortestPath_StartID) ? GetIntByPath(NParamSchema::NSelect::kShortestPath_StartID)
                                                   : -1;
}

std::int32_t CTaskSelectParams::GetShortestPathEndID() const {
  return Exists(NParamSchema::NSelect::kShortestPath_EndID) ? GetIntByPath(NParamSchema::NSelect::kShortestPath_EndID)
                                                 : -1;
}

// The id accessors read the array in place: selections can hold millions of
// ids, and GetID is called once per id.
std::size_t CTaskSelectParams::GetIDsNB() const {
  const CVal* ids = FindIDs(*this);
  // Gives the exclusive upper bound for GetID's index.
  return ids == nullptr ? 0 : ids->GetInts().size();
}

std::uint32_t CTaskSelectParams::GetID(std::size_t index) const {
  const CVal* ids = FindIDs(*this);
  if (ids == nullptr) return kNoID;
  const std::vector<int>& values = ids->GetInts();
  // With ids {5, 9}, index 1 gives 9 and index 2 gives kNoID. As a stored -1 also gives kNoID, a
  // loop over the ids should stop at GetIDsNB and not at the first kNoID.
  return index < values.size() ? static_cast<std::uint32_t>(values[index]) : kNoID;
}

std::vector<std::int32_t> CTaskSelectParams::GetIDs() const {
  const CVal* ids = FindIDs(*this);
  // Copies the whole array on each call, so in a loop over single ids GetID is the cheaper choice.
  return ids == nullptr ? std::vector<std::int32_t>() : ids->GetInts();
}

void CTaskSelectParams::CopyIDs(std::vector<std::uint32_t>& ids) const {
  // Clearing comes before the early return, so a caller's old ids never survive when IDs is
  // absent.
  ids.clear();
  const CVal* values = FindIDs(*this);
  if (values == nullptr) return;
  const std::vector<int>& source = values->GetIntsNoRefresh();
  // Reserves the full size once, so that a large selection is copied without growing the array
  // step by step.
  ids.reserve(source.size());
  // The cast keeps the bits: -1 becomes 0xFFFFFFFF, matching what GetID returns for it.
  for (const int id : source) ids.push_back(static_cast<std::uint32_t>(id));
}

void CTaskSelectParams::EnableIDs() {
  // Ids already collected are lost here, which is why AddID calls this only when the entry is
  // missing.
  Add(NParamSchema::NSelect::kIDs, NewVal(std::vector<int>(), FLAG_NONE));
}

void CTaskSelectParams::AddID(std::int32_t id) {
  if (!Exists(NParamSchema::NSelect::kIDs)) EnableIDs();
  // Appends in place. The array may move as it grows, so a reference to it taken earlier must not
  // be used after this call.
  GetIntsRefByPath(NParamSchema::NSelect::kIDs).push_back(id);
}

}  // namespace NTZR
