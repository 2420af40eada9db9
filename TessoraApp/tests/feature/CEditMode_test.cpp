#include "feature/CEditMode.h"

#include <gtest/gtest.h>

#include "feature/CEditModeBoolBinder.h"
#include "support/recordinghost.h"

TEST(CEditMode, DefaultsAndElementKinds) {
  CEditMode mode;
  EXPECT_EQ(mode.GetIntByPath("ToolMode"), 1);
  EXPECT_EQ(mode.GetIntByPath("AxisEnableMode"), 2);
  EXPECT_TRUE(mode.GetBoolByPath("SelectBeforeMoveTransRot"));
  EXPECT_FALSE(mode.GetBoolByPath("AutoHideMode"));
  EXPECT_EQ(mode.GetPrimType(), NTZR::PRIMTYPE_EDGE);

  const std::pair<int, NTZR::PRIMTYPES> kinds[] = {{0, NTZR::PRIMTYPE_VERTEX},
                                                   {1, NTZR::PRIMTYPE_EDGE},
                                                   {2, NTZR::PRIMTYPE_TRIANGLE},
                                                   {3, NTZR::PRIMTYPE_ISLAND}};
  for (const auto& [elementMode, kind] : kinds) {
    mode.GetIntRefByPath("ElementMode") = elementMode;
    EXPECT_EQ(mode.GetPrimType(), kind) << elementMode;
  }
  for (int unavailable : {4, -1}) {
    mode.GetIntRefByPath("ElementMode") = unavailable;
    try {
      mode.GetPrimType();
      ADD_FAILURE() << "no exception for " << unavailable;
    } catch (const NTZR::CCodeEx& error) {
      EXPECT_EQ(error.GetCodeMessage(), "The selection mode is not available");
    }
  }
  std::unique_ptr<NTZR::CVal> copy(mode.Clone());
  ASSERT_NE(dynamic_cast<CEditMode*>(copy.get()), nullptr);
  EXPECT_EQ(copy->GetIntByPath("ElementMode"), -1);
}

TEST(CEditModeBoolBinder, ToolModeMaskFollowsTheCurrentMode) {
  NTZRAppTest::CRecordingHost host;
  host.root->Add("Vars.EditMode", NTZR::CRef(new CEditMode()));
  CEditModeBoolBinder binder(1, 13);
  EXPECT_EQ(binder.m_toolModeMask, 8194);
  EXPECT_EQ(binder.m_elementModeMask, -1);
  EXPECT_EQ(binder.m_axisEnableModeMask, -1);
  EXPECT_EQ(binder.m_boundingBoxModeMask, -1);
  EXPECT_EQ(binder.m_centerModeMask, -1);
  EXPECT_TRUE(binder.GetBool());  // the default tool mode is 1
  host.root->GetIntRefByPath("Vars.EditMode.ToolMode") = 2;
  EXPECT_FALSE(binder.GetBool());
  binder.m_invert = true;
  EXPECT_TRUE(binder.GetBool());
}
