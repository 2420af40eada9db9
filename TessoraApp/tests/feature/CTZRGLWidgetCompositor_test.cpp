#include "feature/CTZRGLWidgetCompositor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "feature/CAppException.h"
#include "feature/CEditMode.h"
#include "feature/CFeature.h"
#include "feature/CTZRGLMouseEvent.h"

namespace {

using Log = std::vector<std::string>;

// A canvas without GL: the compositor's own logic only needs the services
// to exist. It is an event handler so that events can name it as their
// object, as a real canvas window does.
class CFakeCanvas : public CTZRGLWidgetCompositor, public wxEvtHandler {
 public:
  void MakeCurrent() override { ++madeCurrent; }
  void SetProjection() override {}
  void SetOrthoProjection() override {}
  NTZR::CVector3 Project(const NTZR::CVector3& point) override { return point; }
  bool Is3D() const override { return false; }
  unsigned GetPrimDisplayMode() const override { return 10; }
  int GetHoveredId() const override { return -1; }
  int madeCurrent = 0;
};

// Writes every call it receives into a shared log as "<name><what><number>".
class CRecordingWidget : public CTZRGLWidgetBase {
 public:
  CRecordingWidget(Log& log, std::string name, std::vector<unsigned> renderPasses,
                   std::vector<unsigned> pickPasses, std::vector<int> ids)
      : m_log(log), m_name(std::move(name)), m_renderPasses(std::move(renderPasses)) {
    for (unsigned pass : pickPasses) AddPickPass(pass);
    m_handledIds.insert(ids.begin(), ids.end());
    Bind(wxEVT_MOTION, &CRecordingWidget::OnMotion, this);
    Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent& e) { Record(" enter ", e.GetId()); });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) { Record(" leave ", e.GetId()); });
  }
  ~CRecordingWidget() override { m_log.push_back(m_name + " destroyed"); }

  std::vector<unsigned> GetRenderPasses() const override { return m_renderPasses; }
  void Render(CTZRGLWidgetCompositor&, unsigned pass) override {
    Record(" render ", pass);
    if (throws) throw CAppException("void Render()", "CRecordingWidget", 1);
  }
  void Pick(CTZRGLWidgetCompositor&, unsigned pass) override { Record(" pick ", pass); }

  // What the motion handler does besides logging; by default it takes the
  // event.
  std::function<void(CTZRGLMouseEvent&)> onMotion = [](CTZRGLMouseEvent&) {};
  bool takes = true;
  bool throws = false;

 private:
  void Record(const char* what, long number) {
    m_log.push_back(m_name + what + std::to_string(number));
  }
  void OnMotion(wxMouseEvent& event) {
    Record(" motion ", event.GetId());
    event.Skip(!takes);
    onMotion(static_cast<CTZRGLMouseEvent&>(event));
  }

  Log& m_log;
  std::string m_name;
  std::vector<unsigned> m_renderPasses;
};

bool Move(CFakeCanvas& canvas, int hoveredId) {
  wxMouseEvent motion(wxEVT_MOTION);
  motion.SetEventObject(&canvas);
  return canvas.OnMouse(motion, 0, CEditMode(), hoveredId);
}

TEST(CTZRGLWidgetCompositor, RendersByAscendingPassThenInsertionOrderThroughTheGuards) {
  Log log;
  CRecordingWidget a(log, "A", {3, 13, 7}, {}, {});
  CRecordingWidget b(log, "B", {5, 6}, {}, {});
  CRecordingWidget c(log, "C", {3, 5}, {}, {});
  c.m_guard = [](CTZRGLWidgetCompositor&, unsigned pass) { return pass != 5; };
  CFakeCanvas canvas;
  for (CTZRGLWidgetBase* widget : {&a, &b, &c}) canvas.AddWidget(*widget, false);
  canvas.AddWidget(a, true);  // no pick passes: registers nothing

  canvas.Render(canvas);
  EXPECT_EQ(log, (Log{"A render 3", "C render 3", "B render 5", "B render 6", "A render 7",
                      "A render 13"}));
  EXPECT_EQ(canvas.madeCurrent, 1);

  log.clear();
  canvas.ClearWidgets(false);
  canvas.Render(canvas);
  EXPECT_TRUE(log.empty());
}

TEST(CTZRGLWidgetCompositor, PicksBetweenThePassBoundsThroughTheWidgetsGuard) {
  Log log;
  CRecordingWidget a(log, "A", {}, {0, 4, 5, 17}, {});
  CRecordingWidget b(log, "B", {}, {2, 12}, {});
  b.m_guard = [](CTZRGLWidgetCompositor&, unsigned pass) { return pass != 12; };
  CFakeCanvas canvas;
  canvas.AddWidget(a, true);
  canvas.AddWidget(b, true);
  const unsigned open = CTZRGLWidgetCompositor::OPEN_BOUND;

  canvas.Pick(canvas, 5, open);
  EXPECT_EQ(log, (Log{"A pick 5", "A pick 17"}));
  log.clear();
  canvas.Pick(canvas, open, 4);
  EXPECT_EQ(log, (Log{"A pick 0", "B pick 2", "A pick 4"}));
  log.clear();
  canvas.Pick(canvas, open, open);
  EXPECT_EQ(log, (Log{"A pick 0", "B pick 2", "A pick 4", "A pick 5", "A pick 17"}));
}

TEST(CTZRGLWidgetCompositor, TheWidgetUnderTheLowestPickPassAnswersForASharedId) {
  Log log;
  CRecordingWidget late(log, "late", {}, {14}, {7});
  CRecordingWidget early(log, "early", {}, {3, 20}, {7});
  CRecordingWidget second(log, "second", {}, {3}, {7, 8});
  CRecordingWidget unpickable(log, "unpickable", {9}, {}, {11});
  CFakeCanvas canvas;
  for (CTZRGLWidgetBase* widget : {&late, &early, &second, &unpickable})
    canvas.AddWidget(*widget, true);

  EXPECT_EQ(canvas.FindWidgetById(7), &early);
  EXPECT_EQ(canvas.FindWidgetById(8), &second);
  EXPECT_EQ(canvas.FindWidgetById(11), nullptr);
  EXPECT_EQ(canvas.FindWidgetById(-1), nullptr);
}

// Widget A answers for id 7, widget B for id 9, both picked in pass 14.
class CTZRGLWidgetCompositorMouseTest : public testing::Test {
 protected:
  void SetUp() override {
    canvas.AddWidget(a, true);
    canvas.AddWidget(b, true);
  }
  Log log;
  CRecordingWidget a{log, "A", {}, {14}, {7}};
  CRecordingWidget b{log, "B", {}, {14}, {9}};
  CFakeCanvas canvas;
};

TEST_F(CTZRGLWidgetCompositorMouseTest, HoverChangesSendLeaveAndEnterAroundTheEvent) {
  EXPECT_TRUE(Move(canvas, 7));
  EXPECT_TRUE(Move(canvas, 7));
  EXPECT_EQ(log, (Log{"A enter 7", "A motion 7", "A motion 7"}));
  EXPECT_EQ(a.GetCurrentCanvas(), &canvas);

  log.clear();
  b.takes = false;
  EXPECT_FALSE(Move(canvas, 9));  // B's own answer, not A's
  EXPECT_EQ(log, (Log{"A leave 7", "B enter 9", "B motion 9"}));
  EXPECT_EQ(canvas.GetStoredHoveredId(), 9);

  log.clear();
  EXPECT_FALSE(Move(canvas, -1));
  EXPECT_EQ(log, (Log{"B leave 9"}));
  EXPECT_EQ(canvas.GetStoredHoveredId(), -1);
  EXPECT_FALSE(Move(canvas, 42));  // nobody's id: stored all the same
  EXPECT_EQ(canvas.GetStoredHoveredId(), 42);
}

TEST_F(CTZRGLWidgetCompositorMouseTest, ACaptureHoldsWhileItsHandlerRenewsIt) {
  Move(canvas, 7);
  a.onMotion = [](CTZRGLMouseEvent& event) { event.m_capturedId = 7; };
  Move(canvas, 7);
  ASSERT_EQ(canvas.GetCapturedId(), 7);

  log.clear();
  EXPECT_TRUE(Move(canvas, 9));
  EXPECT_TRUE(Move(canvas, 9));
  EXPECT_EQ(log, (Log{"A motion 7", "A motion 7"}));
  EXPECT_EQ(canvas.GetStoredHoveredId(), 7);

  // Not renewed: one more event goes to A, then the hover is compared again.
  log.clear();
  int renewals = 1;
  a.onMotion = [&renewals](CTZRGLMouseEvent& event) {
    if (renewals-- > 0) event.m_capturedId = 7;
  };
  Move(canvas, 9);
  Move(canvas, 9);
  Move(canvas, 9);
  EXPECT_EQ(log, (Log{"A motion 7", "A motion 7", "A leave 7", "B enter 9", "B motion 9"}));
  EXPECT_EQ(canvas.GetCapturedId(), -1);
}

TEST_F(CTZRGLWidgetCompositorMouseTest, AnEventTheCapturingWidgetDoesNotHandleKeepsTheCapture) {
  a.onMotion = [](CTZRGLMouseEvent& event) { event.m_capturedId = 7; };
  Move(canvas, 7);
  ASSERT_EQ(canvas.GetCapturedId(), 7);
  // A has no wheel handler: the wheel goes nowhere and A keeps the mouse.
  wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
  wheel.SetEventObject(&canvas);
  EXPECT_FALSE(canvas.OnMouse(wheel, 0, CEditMode(), 9));
  EXPECT_EQ(canvas.GetCapturedId(), 7);
  log.clear();
  a.onMotion = [](CTZRGLMouseEvent&) {};
  Move(canvas, 9);
  EXPECT_EQ(log, (Log{"A motion 7"}));
  EXPECT_EQ(canvas.GetCapturedId(), -1);
}

TEST(CTZRGLWidgetCompositor, ACaptureWithNoWidgetLeftIsReleased) {
  Log log;
  CFeature feature;
  auto* a = new CRecordingWidget(log, "A", {}, {14}, {7});
  feature.m_glWidgets.emplace_back(a);
  a->onMotion = [](CTZRGLMouseEvent& event) { event.m_capturedId = 7; };
  CFakeCanvas canvas;
  canvas.AddWidget(*a, true);
  Move(canvas, 7);
  ASSERT_EQ(canvas.GetCapturedId(), 7);

  feature.DeleteGLWidgets();
  EXPECT_FALSE(Move(canvas, 7));
  EXPECT_EQ(canvas.GetCapturedId(), -1);
}

// A feature that drops and rebuilds its widgets from inside one of their
// handlers, as a panel does when a nested idle pass hands it a result.
TEST(CTZRGLWidgetCompositor, WidgetsDeletedByTheirOwnHandlerLiveUntilNothingNamesThem) {
  Log log;
  CFeature feature;
  auto* a = new CRecordingWidget(log, "A", {4}, {14}, {7});
  feature.m_glWidgets.emplace_back(a);
  CFakeCanvas canvas;
  canvas.AddWidget(*a, false);
  canvas.AddWidget(*a, true);
  a->onMotion = [&](CTZRGLMouseEvent& event) {
    feature.DeleteGLWidgets();
    feature.m_glWidgets.emplace_back(new CRecordingWidget(log, "A2", {4}, {14}, {7}));
    event.m_capturedId = 7;  // still safe to touch the event
  };

  EXPECT_TRUE(Move(canvas, 7));
  EXPECT_EQ(log, (Log{"A enter 7", "A motion 7"}));

  // Routed before the next pick render: the maps still name A, which must
  // neither be called nor be gone.
  log.clear();
  EXPECT_FALSE(Move(canvas, 7));
  canvas.Render(canvas);
  canvas.Pick(canvas, CTZRGLWidgetCompositor::OPEN_BOUND, CTZRGLWidgetCompositor::OPEN_BOUND);
  EXPECT_TRUE(log.empty());

  canvas.ClearWidgets(false);
  EXPECT_TRUE(log.empty());
  canvas.ClearWidgets(true);
  EXPECT_EQ(log, (Log{"A destroyed"}));

  // The rebuilt widget answers for the same id from the next pick render on.
  log.clear();
  canvas.AddWidget(*feature.m_glWidgets.front(), true);
  EXPECT_TRUE(Move(canvas, 7));
  EXPECT_EQ(log, (Log{"A2 motion 7"}));
}

TEST(CTZRGLWidgetCompositor, AWidgetNamedByNoMapIsDestroyedAtOnce) {
  Log log;
  {
    CFeature feature;
    feature.m_glWidgets.emplace_back(new CRecordingWidget(log, "A", {4}, {14}, {7}));
    feature.DeleteGLWidgets();
    EXPECT_EQ(log, (Log{"A destroyed"}));
    feature.m_glWidgets.emplace_back(new CRecordingWidget(log, "B", {4}, {14}, {7}));
  }
  EXPECT_EQ(log, (Log{"A destroyed", "B destroyed"}));
}

TEST(CTZRGLWidgetCompositor, ACanvasOutlivedByItsMapsIsSafeBothWays) {
  Log log;
  // A widget the canvas holds by value dies before the compositor's maps.
  struct CCanvasWithMember : CFakeCanvas {
    explicit CCanvasWithMember(Log& log) : own(log, "own", {1}, {1}, {}) {
      AddWidget(own, false);
      AddWidget(own, true);
    }
    CRecordingWidget own;
  };
  { CCanvasWithMember canvas(log); }
  EXPECT_EQ(log, (Log{"own destroyed"}));

  // A retired widget named by a canvas that goes away goes with it.
  log.clear();
  CFeature feature;
  auto* a = new CRecordingWidget(log, "A", {4}, {14}, {7});
  feature.m_glWidgets.emplace_back(a);
  {
    CFakeCanvas canvas;
    canvas.AddWidget(*a, false);
    feature.DeleteGLWidgets();
    EXPECT_TRUE(log.empty());
  }
  EXPECT_EQ(log, (Log{"A destroyed"}));
}

// The canvas's paint handler reports what a widget throws; the compositor
// lets it through, with every widget it holds intact, frame after frame.
TEST(CTZRGLWidgetCompositor, WidgetExceptionsPassThroughAndReleaseTheirWidgets) {
  Log log;
  CFeature feature;
  auto* failing = new CRecordingWidget(log, "F", {4}, {14}, {7});
  failing->throws = true;
  failing->onMotion = [](CTZRGLMouseEvent&) { throw CAppException("f", "F", 2); };
  feature.m_glWidgets.emplace_back(failing);
  CRecordingWidget after(log, "B", {5}, {}, {});
  CFakeCanvas canvas;
  canvas.AddWidget(*failing, false);
  canvas.AddWidget(after, false);
  canvas.AddWidget(*failing, true);

  for (int frame = 0; frame < 2; ++frame) EXPECT_THROW(canvas.Render(canvas), CAppException);
  EXPECT_THROW(Move(canvas, 7), CAppException);
  EXPECT_EQ(log, (Log{"F render 4", "F render 4", "F enter 7", "F motion 7"}));

  feature.DeleteGLWidgets();
  log.clear();
  canvas.Render(canvas);
  EXPECT_EQ(log, (Log{"B render 5"}));
  canvas.ClearWidgets(false);
  canvas.ClearWidgets(true);
  EXPECT_EQ(log, (Log{"B render 5", "F destroyed"}));
}

}  // namespace
