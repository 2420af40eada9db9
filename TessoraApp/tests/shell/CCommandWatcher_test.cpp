// The remote-control file watcher, tick by tick, with the file time and the
// busy state given by the test; the file itself is real.
#include "shell/CCommandWatcher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using NTZR::CVal;

// 2^33 has no bits in its lower half, so cutting kBeyond32Bits + 100 to 32 bits would leave
// exactly 100.
constexpr std::int64_t kBeyond32Bits = std::int64_t{1} << 33;

// Gives the watcher a real script file and a settings tree, but replaces its services: file time
// and busy state come from members, and runs and error lines are collected in vectors.
class CommandWatcherTest : public testing::Test {
 protected:
  // The process id and the test name in the folder name keep tests running side by side out of
  // each other's files. The callbacks capture this and read the members at each call, so a test
  // steers the watcher by assigning to them.
  CommandWatcherTest()
      : folder(fs::temp_directory_path() /
               ("tessora-watcher-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name())),
        watcher({[this](const std::string& path) -> std::optional<std::int64_t> {
                   return fileTime ? fileTime(path) : time;
                 },
                 [this] { return busy; },
                 [this](const std::string& script, const std::string&) { runs.push_back(script); },
                 [this](const std::string& text) { errors.push_back(text); }}) {
    fs::create_directories(folder);
    // The table has to exist before the settings below it can be added by path.
    root.Add("Prefs", NTZR::NewValOfType(CVal::TYPE_TABLE));
    root.Add("Prefs.RemoteControlFilePath", NTZR::NewVal((folder / "remote.lua").string()));
    root.Add("Prefs.RemoteControlFileMonitoringOn", NTZR::NewVal(false));
    root.Add("Prefs.RemoteControlFileMonitoringImmediateOn", NTZR::NewVal(false));
    std::ofstream(folder / "remote.lua") << script;
    // Sets the mode outright instead of relying on the umask, since a script that group or others
    // may write is refused.
    fs::permissions(folder / "remote.lua", fs::perms::owner_read | fs::perms::owner_write);
  }
  ~CommandWatcherTest() override { fs::remove_all(folder); }

  // Writes through a reference into the same tree that Tick is given, so the next tick sees the
  // new setting.
  void SetMonitoring(bool on) { root.GetBoolRefByPath(CCommandWatcher::kMonitoringSetting) = on; }
  void RequestImmediate() { root.GetBoolRefByPath(CCommandWatcher::kImmediateSetting) = true; }
  bool IsImmediatePending() { return root.GetBoolByPath(CCommandWatcher::kImmediateSetting); }
  std::string Path() { return root.GetStringByPath(CCommandWatcher::kFilePathSetting); }

  const std::string script = "TzrSet({Path='Prefs.FileSuffix', Value='_uv'})\n";
  fs::path folder;
  CVal root{CVal::TYPE_TABLE};
  // What the injected services answer.
  std::optional<std::int64_t> time;
  // When set, this replaces the fixed time; the tests that need real files point it at
  // GetFileTime.
  std::function<std::optional<std::int64_t>(const std::string&)> fileTime;
  bool busy = false;
  std::vector<std::string> runs;
  std::vector<std::string> errors;
  // Declared last, so it is built after the members its callbacks read and destroyed before them.
  CCommandWatcher watcher;
};

// One tick: the file's time then, the state around it, and the runs
// counted after it.
struct STick {
  std::optional<std::int64_t> time;
  bool monitoring = true;
  bool busy = false;
  // True raises the request before the tick. False leaves the setting alone, so a request still
  // pending carries over to later ticks.
  bool immediate = false;
  bool executeNow = false;
  int runsAfter = 0;
  bool immediatePendingAfter = false;
};

struct SScenario {
  const char* name;
  std::vector<STick> ticks;
};

// The values of a tick stand in the order of the fields of STick, and the run count adds up over a
// scenario. In the time-zero scenario, going from 0 to 5 gives run 1 and going back to 0 gives run
// 2, so any difference counts and not just a later time. Each scenario ends with no immediate
// request pending, because the settings tree is shared with the next one.
const SScenario kScenarios[] = {
    {"FirstSightOnlyRemembers",
     {{100, true, false, false, false, 0}, {100, true, false, false, false, 0}}},
    {"MonitoringOnAChangedTimeRunsOnce",
     {{100, true, false, false, false, 0},
      {101, true, false, false, false, 1},
      {101, true, false, false, false, 1},
      {102, true, false, false, false, 2}}},
    // A second write within the second of the first leaves the time as it was.
    {"AChangeWithinTheSameSecondIsNotSeen",
     {{100, true, false, false, false, 0},
      {101, true, false, false, false, 1},
      {101, true, false, false, false, 1}}},
    {"MonitoringOffNotesChangesAndSwitchingItOnRunsThem",
     {{100, false, false, false, false, 0},
      {101, false, false, false, false, 0},
      {101, true, false, false, false, 1},
      {101, true, false, false, false, 1}}},
    {"NothingRunsWhileBusyAndAChangeRunsOnceIdle",
     {{100, true, false, false, false, 0},
      {101, true, true, false, false, 0},
      {101, true, false, false, false, 1}}},
    {"AnImmediateRequestWhileBusyIsTakenAndRunsWhenIdle",
     {{100, false, true, true, false, 0, false},
      {100, false, true, false, false, 0, false},
      {100, false, false, false, false, 1, false},
      {100, false, false, false, false, 1, false}}},
    {"AnImmediateRequestWithTheFileMissingStaysPending",
     {{std::nullopt, false, false, true, false, 0, true},
      {std::nullopt, false, false, false, false, 0, true},
      {100, false, false, false, false, 1, false},
      {100, false, false, false, false, 1, false}}},
    {"ExecuteNowRunsWithoutAChangeAndMonitoringOff",
     {{100, false, false, false, false, 0},
      {100, false, false, false, true, 1},
      {100, false, false, false, false, 1}}},
    {"ExecuteNowWaitsWhileBusy",
     {{100, false, true, false, true, 0}, {100, false, false, false, false, 1}}},
    // Reproducible builds stamp files with time 0: no standing request.
    {"AFileOfTimeZeroRunsOncePerChangeNotEveryTick",
     {{0, true, false, false, false, 0},
      {0, true, false, false, false, 0},
      {5, true, false, false, false, 1},
      {0, true, false, false, false, 2},
      {0, true, false, false, false, 2},
      {0, true, false, true, false, 3},
      {0, true, false, false, false, 3}}},
    // Cut to 32 bits, these two times would be the same.
    {"TimesBeyond32BitsAreTimes",
     {{100, true, false, false, false, 0}, {kBeyond32Bits + 100, true, false, false, false, 1}}},
};

TEST_F(CommandWatcherTest, TicksRunTheFileAsTheScenarioSays) {
  for (const SScenario& scenario : kScenarios) {
    SCOPED_TRACE(scenario.name);
    // The fixture's watcher is never ticked in this test, so each copy starts without a remembered
    // time. Its callbacks still point at the fixture, which is why runs is emptied as well.
    CCommandWatcher fresh(watcher);
    runs.clear();
    for (std::size_t i = 0; i < scenario.ticks.size(); ++i) {
      const STick& tick = scenario.ticks[i];
      SCOPED_TRACE("tick " + std::to_string(i));
      time = tick.time;
      busy = tick.busy;
      // The whole state is set before the tick, because Tick reads the settings, the time and the
      // busy flag when it is called.
      SetMonitoring(tick.monitoring);
      if (tick.immediate) RequestImmediate();
      if (tick.executeNow) fresh.ForceRun();
      fresh.Tick(root);
      EXPECT_EQ(static_cast<int>(runs.size()), tick.runsAfter);
      EXPECT_EQ(IsImmediatePending(), tick.immediatePendingAfter);
    }
    // Each run must have been given the full text of the file, not just have been counted.
    for (const std::string& run : runs) EXPECT_EQ(run, script);
    EXPECT_TRUE(errors.empty());
  }
}

TEST_F(CommandWatcherTest, ANewPathIsComparedWithThePreviousFilesTime) {
  SetMonitoring(true);
  time = 100;
  // The first sight of a file only stores its time, here 100, and runs nothing.
  watcher.Tick(root);
  std::ofstream(folder / "other.lua") << "print('other')";
  // The watcher remembers a time but not which file it belonged to, so a new path with time 100
  // looks unchanged until the time becomes 101.
  root.GetStringRefByPath(CCommandWatcher::kFilePathSetting) = (folder / "other.lua").string();
  watcher.Tick(root);
  EXPECT_TRUE(runs.empty()) << "same time as the file seen before";
  time = 101;
  watcher.Tick(root);
  EXPECT_EQ(runs, std::vector<std::string>{"print('other')"});
}

TEST_F(CommandWatcherTest, FileTimeIsStatsTimeIn64BitsAndNoneForAMissingFile) {
  const fs::path path = folder / "remote.lua";
  // The first entry is the access time and the second the modification time; both are set beyond
  // the 32-bit range.
  const timespec times[2] = {{kBeyond32Bits, 0}, {kBeyond32Bits, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_EQ(CCommandWatcher::GetFileTime(path.string()), kBeyond32Bits);
  EXPECT_EQ(CCommandWatcher::GetFileTime((folder / "missing.lua").string()), std::nullopt);
  EXPECT_EQ(CCommandWatcher::GetFileTime(""), std::nullopt);
}

TEST_F(CommandWatcherTest, AFifoOrAHugeFileGivesAnErrorLineAndNeverBlocks) {
  // Real file times are needed here: the fixed time is empty by default, which means a missing
  // file, and the request would then just stay pending.
  fileTime = &CCommandWatcher::GetFileTime;
  struct SCase {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* reason;
  };
  const SCase cases[] = {
      {"fifo", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       "is not a regular file"},
      {"folder", [](const fs::path& path) { fs::create_directory(path); }, "is not a regular file"},
      // Sparse: 100 MB on paper, nothing on disk.
      {"100 MB",
       [](const fs::path& path) {
         std::ofstream(path).close();
         fs::resize_file(path, 100u * 1024 * 1024);
       },
       "is larger than 16 MB"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = folder / c.name;
    c.make(path);
    root.GetStringRefByPath(CCommandWatcher::kFilePathSetting) = path.string();
    errors.clear();
    // An immediate request has the file read on this tick, without monitoring and without waiting
    // for a changed time.
    RequestImmediate();
    // Opening a FIFO to read can block until a writer comes, so the tick runs on a thread of its
    // own with a time limit. The future of std::async waits in its destructor, so a stuck tick has
    // to be released before the test can return.
    auto tick = std::async(std::launch::async, [this] { watcher.Tick(root); });
    if (tick.wait_for(5s) == std::future_status::timeout) {
      // Unblocks a reader stuck on the FIFO, so that the test can end.
      std::ofstream writer(path);
      FAIL() << "the tick blocked";
    }
    // Joins the tick before its results are read, and passes on an exception if it threw one.
    tick.get();
    EXPECT_TRUE(runs.empty());
    // Has to stop the test when it fails, because the first element is read next.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "Remote control file : " + path.string() + " " + c.reason + ", it is not run.");
  }
}

// A script another user wrote, or could have, would run with our rights:
// it is refused, whatever folder it is in, with one line saying why.
TEST_F(CommandWatcherTest, OnlyAFileOfOursThatNobodyElseMayWriteIsRun) {
  // As the fixed time is empty, the real one is needed for the watcher to find these files at all.
  fileTime = &CCommandWatcher::GetFileTime;
  const fs::path ours = folder / "remote.lua";
  const fs::path theirs = folder / "theirs.lua";
  std::ofstream(theirs) << script;
  // With nobody else allowed to write it, the owner is the one reason left to refuse this file.
  fs::permissions(theirs, fs::perms::owner_read | fs::perms::owner_write);
  // As root the test can give a file away; otherwise a system file is
  // another user's already.
  const fs::path foreign = ::geteuid() == 0 ? theirs : fs::path("/etc/passwd");
  // Changing the owner takes root rights, so this step is left out for an ordinary user.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  }
  struct SCase {
    const char* name;
    fs::path path;
    fs::perms writable;
    const char* reason;
  };
  const SCase cases[] = {
      {"group-writable", ours, fs::perms::group_write, "is writable by other users"},
      {"world-writable", ours, fs::perms::others_write, "is writable by other users"},
      {"another user's", foreign, fs::perms::none, "is not owned by the user running Tessora"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts again from owner-only access and adds the one bit under test, so that a case does not
    // inherit the mode of the one before.
    fs::permissions(ours, fs::perms::owner_read | fs::perms::owner_write | c.writable);
    root.GetStringRefByPath(CCommandWatcher::kFilePathSetting) = c.path.string();
    errors.clear();
    RequestImmediate();
    watcher.Tick(root);
    EXPECT_TRUE(runs.empty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "Remote control file : " + c.path.string() + " " + c.reason + ", it is not run.");
  }
  // With the mode put right the same path runs on the next request, so an earlier refusal must not
  // stick to the file.
  fs::permissions(ours, fs::perms::owner_read | fs::perms::owner_write);
  root.GetStringRefByPath(CCommandWatcher::kFilePathSetting) = ours.string();
  RequestImmediate();
  watcher.Tick(root);
  EXPECT_EQ(runs, std::vector<std::string>{script});
}

TEST_F(CommandWatcherTest, AScriptOfUpTo16MegabytesIsReadWhole) {
  const fs::path path = folder / "large.lua";
  // Exactly the limit, so the limit itself still counts as allowed.
  const std::string text(CCommandWatcher::kMaxScriptBytes, '-');
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  std::string read;
  std::string error;
  ASSERT_TRUE(CCommandWatcher::ReadScriptFile(path.string(), read, error)) << error;
  EXPECT_EQ(read, text);
  // A missing file has to return false and fill in the reason, even though the call before
  // succeeded with the same strings.
  EXPECT_FALSE(CCommandWatcher::ReadScriptFile((folder / "missing").string(), read, error));
  EXPECT_NE(error.find("could not be opened"), std::string::npos) << error;
}

}  // namespace
