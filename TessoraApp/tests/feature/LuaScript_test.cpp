/*
 * Runs small Lua scripts through RunLuaScript against a recording host and checks the commands
 * that reached it and the lines it logged. A test plants answers or exceptions by command id, runs
 * a script, then reads commands, errorLines and infoLines; a script's print lands in infoLines.
 * These lists keep growing over several runs, so a test either counts on from the earlier run or
 * clears them. Many scripts end with a further command, whose absence from the record proves that
 * the script stopped.
 */
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "feature/LuaBridge.h"
#include "support/recordinghost.h"

using NTZRAppTest::CRecordingHost;

namespace {

constexpr int kFoo = 100;
constexpr int kBar = 101;

// A host with the commands TzrFoo and TzrBar.
class LuaScript : public testing::Test {
 protected:
  LuaScript() {
    // A script name follows from the command name: TZRID_CMD_FOO is called as TzrFoo.
    host.AddCommand(kFoo, "TZRID_CMD_FOO");
    host.AddCommand(kBar, "TZRID_CMD_BAR");
  }
  const NTZR::CVal& Parameters(std::size_t call) const {
    // at() throws when fewer commands were recorded, so a missing call fails the test instead of
    // reading past the end.
    return *host.commands.at(call).parameters;
  }
  static NTZR::CRef Table() { return NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE); }

  CRecordingHost host;
};

}  // namespace

TEST_F(LuaScript, TableArgumentBecomesATableWithArrays) {
  RunLuaScript(
      "TzrFoo({Mode='X', L={1,2,3}, D={1,2.5}, S={'a','b'}, Seq={10,20}, E={}, B={true}, "
      "F=function() end, N={Deep={1}}})");
  // The function in F is dropped with one logged line; the command still runs with the other
  // entries.
  EXPECT_EQ(host.errorLines, std::vector<std::string>{"TZR LuaTableToDyData : cannot handle this "
                                                      "data type (maybe there is nil a value ?)"});
  ASSERT_EQ(host.commands.size(), 1u);
  const NTZR::CVal& p = Parameters(0);
  EXPECT_TRUE(host.commands[0].echo);
  EXPECT_EQ(p.GetStringByPath("Mode"), "X");
  EXPECT_EQ(p.GetNode("L")->GetInts(), (std::vector<int>{1, 2, 3}));
  // One fraction makes the whole array doubles: {1,2.5} arrives as 1.0 and 2.5.
  EXPECT_EQ(p.GetNode("D")->GetType(), NTZR::CVal::TYPE_DOUBLES);
  EXPECT_EQ(p.GetNode("D")->GetDoubles(), (std::vector<double>{1, 2.5}));
  EXPECT_EQ(p.GetNode("S")->GetStrings(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(p.GetNode("Seq")->GetInts(), (std::vector<int>{10, 20}));
  // An empty table stays a table, and so does a list of bools, whose first element is read by the
  // path B.1.
  EXPECT_TRUE(p.GetNode("E")->IsTable());
  EXPECT_TRUE(p.GetNode("E")->GetTable().IsEmpty());
  EXPECT_TRUE(p.GetBoolByPath("B.1"));
  EXPECT_FALSE(p.Exists("F"));
  EXPECT_EQ(p.GetNode("N.Deep")->GetInts(), std::vector<int>{1});

  // Only nested tables become arrays.
  RunLuaScript("TzrFoo({10, 20})");
  EXPECT_EQ(Parameters(1).GetIntByPath("1"), 10);
  EXPECT_EQ(Parameters(1).GetIntByPath("2"), 20);
}

TEST_F(LuaScript, SingleArgumentsByType) {
  RunLuaScript(
      "TzrFoo() TzrFoo(5) TzrFoo(2.5) TzrFoo('7') TzrFoo('abc') TzrFoo(true) TzrFoo(nil) "
      "TzrFoo(3e9) TzrFoo(0/0) TzrFoo(-2^31)");
  ASSERT_EQ(host.commands.size(), 10u);
  EXPECT_EQ(Parameters(0).GetType(), NTZR::CVal::TYPE_NONE);
  EXPECT_EQ(Parameters(1).GetInt(), 5);
  EXPECT_EQ(Parameters(2).GetType(), NTZR::CVal::TYPE_DOUBLE);
  EXPECT_EQ(Parameters(3).GetType(), NTZR::CVal::TYPE_INT);
  EXPECT_EQ(Parameters(3).GetInt(), 7);
  EXPECT_EQ(Parameters(4).GetString(), "abc");
  EXPECT_TRUE(Parameters(5).GetBool());
  EXPECT_EQ(Parameters(6).GetType(), NTZR::CVal::TYPE_NONE);
  // 3e9 is beyond the int range and NaN has no int form, so both stay doubles; -2^31 is the
  // smallest int and still fits.
  EXPECT_EQ(Parameters(7).GetType(), NTZR::CVal::TYPE_DOUBLE);
  EXPECT_EQ(Parameters(8).GetType(), NTZR::CVal::TYPE_DOUBLE);
  EXPECT_TRUE(std::isnan(Parameters(8).GetDouble()));
  // Written as a subtraction because 2147483648 does not fit an int, so negating it would not give
  // an int.
  EXPECT_EQ(Parameters(9).GetInt(), -2147483647 - 1);
  EXPECT_TRUE(host.errorLines.empty());
}

TEST_F(LuaScript, NumericKeysAndKeysThatPrintAlike) {
  RunLuaScript("TzrFoo({[1e6]=1, Name='x'})");
  // Number keys are turned into text with six significant digits, so 1e6 becomes 1e+06, and
  // 1234567 and 1234568 both become 1.23457e+06.
  EXPECT_EQ(Parameters(0).GetIntByPath("1e+06"), 1);
  RunLuaScript("TzrFoo({[1234567]=1, [1234568]=2})");
  EXPECT_EQ(host.commands.size(), 1u);  // refused, not run with one entry lost
  ASSERT_EQ(host.errorLines.size(), 1u);
  EXPECT_NE(host.errorLines[0].find("1.23457e+06"), std::string::npos) << host.errorLines[0];
  EXPECT_EQ(host.errorLines[0].rfind("Lua message for line number 1: ", 0), 0u);

  // A key is a path: "2" and "2.5" would meet in one entry.
  RunLuaScript("TzrFoo({[2]=1, [2.5]=2})\nTzrFoo({N={[2.5]=2, [2]=1}})");
  // As a path, 2.5 means entry 5 inside entry 2, but entry 2 already holds a number. The count is
  // still 1 from the first script.
  EXPECT_EQ(host.commands.size(), 1u);
  ASSERT_EQ(host.errorLines.size(), 2u);
  EXPECT_NE(host.errorLines[1].find("clashes"), std::string::npos) << host.errorLines[1];
}

TEST_F(LuaScript, TooManyArgumentsRaiseAndRunNothing) {
  RunLuaScript("TzrFoo(1,2)");
  EXPECT_TRUE(host.commands.empty());
  EXPECT_EQ(host.errorLines,
            std::vector<std::string>{"Lua message for line number 1: function TzrFoo() doens't "
                                     "take more than one parameter.\n"});
}

TEST_F(LuaScript, ErrorResultsRaiseWithTheScriptLine) {
  NTZR::CRef failed = Table();
  failed->Add("Error", NTZR::NewVal("Unfold failed"));
  host.workerAnswers[kFoo] = failed;
  RunLuaScript("TzrBar()\nTzrFoo()\nTzrBar()");
  EXPECT_EQ(host.errorLines,
            std::vector<std::string>{"Lua message for line number 2: Unfold failed\n"});
  EXPECT_EQ(host.commands.size(), 2u);

  host.workerAnswers.clear();
  host.immediateAnswers[kBar] = failed;
  host.errorLines.clear();
  // An immediate answer fails in the same way. pcall catches it, so the text reaches infoLines
  // through print and no error is logged.
  RunLuaScript("local ok, message = pcall(function() return TzrBar() end)\nprint(message)");
  EXPECT_EQ(host.infoLines,
            std::vector<std::string>{"Lua message for line number 1: Unfold failed\n"});
  EXPECT_TRUE(host.errorLines.empty());
}

TEST_F(LuaScript, LibraryExceptionsAreCatchableScriptErrors) {
  host.libraryErrors[kFoo] = "Error: The parameter 'X' is not recognized.";
  RunLuaScript(
      "local ok, message = pcall(function() return TzrFoo({X=1}) end)\nprint(message)\nTzrBar()");
  EXPECT_EQ(host.infoLines,
            std::vector<std::string>{
                "Lua message for line number 1: Error: The parameter 'X' is not recognized.\n"});
  // The failing TzrFoo is recorded too, and TzrBar runs because the error was caught.
  EXPECT_EQ(host.commands.size(), 2u);
}

TEST_F(LuaScript, ForeignExceptionsEndTheRunAndAreRethrown) {
  host.foreignErrors[kFoo] = "disk on fire";
  // pcall must not swallow this exception: the scripts go on with another command, repeat the call
  // for ever, or catch it in a coroutine and then loop without commands. Each has to end after its
  // first command.
  for (const char* script : {"pcall(TzrFoo) TzrBar()", "while true do pcall(TzrFoo) end",
                             "local co = coroutine.wrap(function() pcall(TzrFoo) end) pcall(co) "
                             "while true do end"}) {
    host.commands.clear();
    try {
      RunLuaScript(script);
      ADD_FAILURE() << "no exception for " << script;
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "disk on fire");
    }
    EXPECT_EQ(host.commands.size(), 1u) << script;
  }
}

TEST_F(LuaScript, OutputsReachTheScriptAsLuaValues) {
  NTZR::CRef output = Table();
  output->Add("Ints", NTZR::NewVal(std::vector<int>{1, -2}));
  output->Add("Box", NTZR::NewVal(NTZR::CBox2D(0, 1, 2, 3)));
  output->Add("Name", NTZR::NewVal("n"));
  // A null reference arrives as nil.
  output->Add("Empty", NTZR::CRef());
  NTZR::CRef numbered = Table();
  // The key is the text 1, so r.Numbered['1'] is 5 and r.Numbered[1] is nil.
  numbered->Add("1", NTZR::NewVal(5));
  output->Add("Numbered", numbered);
  NTZR::CRef result = Table();
  // LibOutput is unwrapped: the script reads r.Ints, not r.LibOutput.Ints. The immediate answer
  // below has no such wrapper and is passed on as it is.
  result->Add("LibOutput", output);
  host.workerAnswers[kFoo] = result;
  NTZR::CRef immediate = Table();
  immediate->Add("Value", NTZR::NewVal(3));
  host.immediateAnswers[kBar] = immediate;

  RunLuaScript(
      "local r = TzrFoo()\n"
      "print(r.Ints[1] .. ' ' .. r.Ints[2] .. ' ' .. #r.Ints)\n"
      "print(table.concat(r.Box, ','))\n"
      "print(r.Name)\n"
      "print(tostring(r.Empty == nil) .. ' ' .. tostring(r.Numbered[1]) .. ' ' .. "
      "r.Numbered['1'])\n"
      "print(TzrBar().Value)\n");
  EXPECT_TRUE(host.errorLines.empty()) << host.errorLines.front();
  // The expected text is built from the box's own getters, so it depends on the order minimum and
  // maximum of x, then of y, and not on the constructor's argument order.
  const std::string box = [] {
    NTZR::CBox2D b(0, 1, 2, 3);
    std::ostringstream text;
    auto number = [](double x) {
      std::ostringstream t;
      t << x;
      return t.str();
    };
    text << number(b.GetXMin()) << ',' << number(b.GetXMax()) << ',' << number(b.GetYMin()) << ','
         << number(b.GetYMax());
    return text.str();
  }();
  EXPECT_EQ(host.infoLines, (std::vector<std::string>{"1 -2 2", box, "n", "true nil 5", "3"}));
  // Two commands ran but one wait was collected: the immediate answer needs none.
  EXPECT_EQ(host.collectedWaits, 1);
}

TEST_F(LuaScript, StopRequestEndsTheScriptWhateverPcallAndIsClearedAtTheStart) {
  // Raises the stop request in the middle of TzrBar, so it is pending when the script wants to go
  // on.
  host.onExecute = [this](int id) {
    if (id == kBar) host.RequestScriptStop();
  };
  RunLuaScript("TzrBar()\nlocal ok, message = pcall(TzrFoo)\nprint(message)\nTzrFoo()");
  // Neither the print nor a TzrFoo is reached, so the stop is not an error that pcall can catch.
  EXPECT_TRUE(host.infoLines.empty()) << host.infoLines.front();
  EXPECT_EQ(host.errorLines, std::vector<std::string>{"Script execution has been stopped by User"});
  ASSERT_EQ(host.commands.size(), 1u);
  EXPECT_FALSE(host.IsScriptStopRequested());
  host.errorLines.clear();

  // A request left by a script that issued no further command.
  host.onExecute = nullptr;
  host.commands.clear();
  // Set before the run, so a start that kept it would stop the script before TzrFoo.
  host.RequestScriptStop();
  RunLuaScript("TzrFoo()");
  EXPECT_EQ(host.commands.size(), 1u);
  EXPECT_TRUE(host.errorLines.empty());
}

TEST_F(LuaScript, PrintLogsItsFirstArgumentOnly) {
  RunLuaScript("print('a', 'b') print(12) print({}) print()");
  EXPECT_EQ(host.infoLines, (std::vector<std::string>{"a", "12", "", ""}));
}

TEST_F(LuaScript, ByteOrderMarkAndHashLineAreSkippedAndLinesStayRight) {
  RunLuaScript("\xEF\xBB\xBF#!/usr/bin/env lua\nTzrFoo(1)\nTzrFoo(1, 2)");
  EXPECT_EQ(host.commands.size(), 1u);
  ASSERT_EQ(host.errorLines.size(), 1u);
  EXPECT_EQ(host.errorLines[0].rfind("Lua message for line number 3: ", 0), 0u);
}

TEST_F(LuaScript, BinaryChunksAreRefusedEverywhere) {
  const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "tessora-lua";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string chunk = (folder / "chunk.lua").string();
  // The chunk is dumped by the same Lua that later has to refuse it, so a version mismatch cannot
  // be the reason for the refusal.
  RunLuaScript("local f = io.open('" + chunk +
               "', 'wb') f:write(string.dump(function() TzrFoo() end)) f:close()");
  ASSERT_TRUE(host.errorLines.empty()) << host.errorLines.front();

  std::ifstream file(chunk, std::ios::binary);
  const std::string binary((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
  ASSERT_EQ(binary.substr(0, 4), "\x1bLua");
  RunLuaScript(binary);
  ASSERT_EQ(host.errorLines.size(), 1u);
  EXPECT_NE(host.errorLines[0].find("attempt to load a binary chunk (mode is 't')"),
            std::string::npos);

  host.errorLines.clear();
  // The path lets require find chunk.lua. load, loadstring and loadfile return nil and a message,
  // which select(2, ...) picks out; dofile and require raise, so pcall supplies the message as its
  // second result. Even an explicit mode of 'b' is refused.
  RunLuaScript("package.path = '" + (folder / "?.lua").string() +
               "'\n"
               "local code = io.open('" +
               chunk +
               "', 'rb'):read('*a')\n"
               "print(select(2, load(code)))\n"
               "print(select(2, loadstring(code)))\n"
               "print(select(2, load(code, 'x', 'b')))\n"
               "print(select(2, loadfile('" +
               chunk +
               "')))\n"
               "print(select(2, pcall(dofile, '" +
               chunk +
               "')))\n"
               "print(select(2, pcall(require, 'chunk')))\n"
               "print(load('return 4')())\n");
  EXPECT_TRUE(host.errorLines.empty()) << host.errorLines.front();
  ASSERT_EQ(host.infoLines.size(), 7u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_NE(host.infoLines[i].find("attempt to load a binary chunk (mode is 't')"),
              std::string::npos)
        << host.infoLines[i];
  }
  EXPECT_EQ(host.infoLines[6], "4");
  // The dumped function calls TzrFoo, so an empty record shows that it did not run by any of these
  // routes.
  EXPECT_TRUE(host.commands.empty());
  std::filesystem::remove_all(folder);
}

namespace {

// A worker on its own thread that fills the request's result late, after
// the "GUI" has long acknowledged: the script must still get its own error.
class CLateWorkerHost : public CRecordingHost {
 public:
  CCommandRequest ExecuteCommand(int id, const NTZR::CVal& parameters, bool echo,
                                 unsigned postFlags, bool skipRepeat) override {
    // The base call records the command; then its result is replaced by one that the thread below
    // fulfils.
    CCommandRequest request =
        CRecordingHost::ExecuteCommand(id, parameters, echo, postFlags, skipRepeat);
    // Shared with the thread, because the promise has to outlive this call.
    auto promise = std::make_shared<std::promise<NTZR::CRef>>();
    request.workerResult = promise->get_future().share();
    // Assigning to a thread that is still joinable terminates the program, so a host of this type
    // serves one command.
    worker = std::thread([promise] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      NTZR::CRef result = NTZR::NewValOfType(NTZR::CVal::TYPE_TABLE);
      result->Add("Error", NTZR::NewVal("late failure"));
      promise->set_value(result);
    });
    return request;
  }
  ~CLateWorkerHost() override {
    // Destroying a joinable thread would terminate the program.
    if (worker.joinable()) worker.join();
  }
  std::thread worker;
};

}  // namespace

TEST(LuaScriptWorker, CommandWaitsForItsOwnRequestsResult) {
  CLateWorkerHost host;
  host.AddCommand(kFoo, "TZRID_CMD_FOO");
  RunLuaScript("TzrFoo()");
  EXPECT_EQ(host.errorLines,
            std::vector<std::string>{"Lua message for line number 1: late failure\n"});
  EXPECT_EQ(host.collectedWaits, 1);
}

// Stop (the stop request of the stop and exit commands) and quitting, set
// from another thread as the GUI does.
TEST(LuaScriptEnding, StopAndQuittingEndAScriptLoopingWithOrWithoutCommandsWhateverPcall) {
  const char* const scripts[] = {
      "local i = 0 while true do i = i + 1 end",
      "while true do pcall(function() while true do end end) end",
      "while true do pcall(TzrFoo) end",
      "local co = coroutine.wrap(function() while true do pcall(coroutine.yield) end end)\n"
      "while true do pcall(co) end",
  };
  for (const bool quit : {false, true})
    for (const char* script : scripts) {
      SCOPED_TRACE(std::string(quit ? "quit: " : "stop: ") + script);
      CRecordingHost host;
      host.AddCommand(kFoo, "TZRID_CMD_FOO");
      std::atomic<bool> ended{false};
      // The lambda holds host, ended and script by reference, so the thread must be joined before
      // this iteration ends.
      std::thread run([&] {
        RunLuaScript(script);
        ended = true;
      });
      // Gives the script time to start, since a stop request made earlier would be cleared at its
      // start. Still running after 20 ms, it really loops.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_FALSE(ended.load());
      if (quit) {
        host.SetQuitting();
      } else {
        host.RequestScriptStop();
      }
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!ended.load() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      // A script that never ends would keep the test program from ending.
      if (!ended.load()) {
        ADD_FAILURE() << "the script still runs";
        std::abort();
      }
      run.join();
      EXPECT_EQ(host.errorLines,
                std::vector<std::string>{"Script execution has been stopped by User"});
    }
}

TEST_F(LuaScript, TablesThatLoopNestTooDeepOrHoldTooManyTablesAreRefusedNamingTheParameter) {
  // The fourth script makes only about 40 table objects, but each level holds the one below twice,
  // so walking every path would visit about 2^41 tables. Its depth stays under 64, which leaves
  // the count limit to stop it.
  const struct {
    const char* script;
    const char* message;
  } cases[] = {
      {"t = {} t.x = t TzrFoo(t)", "The parameter 'x' holds a table that contains it."},
      {"t = {a={N={1}}} t.a.b = t.a TzrFoo(t)",
       "The parameter 'a.b' holds a table that contains it."},
      {"local t = {} local c = t for i = 1, 100000 do c.a = {Mode='x'} c = c.a end TzrFoo(t)",
       "nests tables more than 64 deep."},
      {"local t = {Mode='x'} for i = 1, 40 do t = {a=t, b=t} end TzrFoo({P=t})",
       "holds more than 100000 tables."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    host.errorLines.clear();
    RunLuaScript(std::string("\n") + c.script + "\nTzrBar()");
    EXPECT_TRUE(host.commands.empty());
    ASSERT_EQ(host.errorLines.size(), 1u);
    EXPECT_EQ(host.errorLines[0].rfind("Lua message for line number 2: Error: The parameter '", 0),
              0u)
        << host.errorLines[0];
    EXPECT_NE(host.errorLines[0].find(c.message), std::string::npos) << host.errorLines[0];
  }

  // A script may catch the refusal; a table shared by two entries is no loop.
  RunLuaScript(
      "t = {} t.x = t print(tostring(pcall(TzrFoo, t)))\n"
      "local s = {K=1} TzrFoo({A=s, B={C=s}})");
  EXPECT_EQ(host.infoLines, std::vector<std::string>{"false"});
  ASSERT_EQ(host.commands.size(), 1u);
  EXPECT_EQ(Parameters(0).GetIntByPath("A.K"), 1);
  EXPECT_EQ(Parameters(0).GetIntByPath("B.C.K"), 1);
}

TEST_F(LuaScript, PrintAndErrorMessagesOfAnySizeAreCutForTheLogWithANote) {
  RunLuaScript(
      "print(string.rep('x', 10 * 1024 * 1024))\n"
      "print(string.rep('\xC3\xA9', 40000))\n"
      "print(string.rep('y', 65536))\n"
      "error(string.rep('z', 1024 * 1024), 0)");
  // The limit is 65536 bytes: 65536 times y passes whole, while 40000 accented letters of two
  // bytes each are 80000 and get cut.
  ASSERT_EQ(host.infoLines.size(), 3u);
  EXPECT_EQ(host.infoLines[0],
            std::string(65536, 'x') + " [cut for the log: 10485760 bytes, the first 65536 shown]");
  // Cut before a character, never inside one.
  const std::string accents = host.infoLines[1];
  EXPECT_EQ(accents.substr(accents.find(" [cut")),
            " [cut for the log: 80000 bytes, the first 65536 shown]");
  EXPECT_EQ(host.infoLines[2], std::string(65536, 'y'));
  ASSERT_EQ(host.errorLines.size(), 1u);
  EXPECT_EQ(host.errorLines[0],
            std::string(65536, 'z') + " [cut for the log: 1048576 bytes, the first 65536 shown]");
}

TEST_F(LuaScript, OsExitEndsTheScriptAndQuitsThroughTheHostWhateverPcallSurroundsIt) {
  for (const char* script : {"TzrFoo() os.exit() TzrFoo()", "TzrFoo() pcall(os.exit, 1) TzrFoo()",
                             "TzrFoo() while true do pcall(os.exit) end"}) {
    SCOPED_TRACE(script);
    host.commands.clear();
    host.infoLines.clear();
    host.quitRequests = 0;
    RunLuaScript(script);
    EXPECT_EQ(host.commands.size(), 1u);
    // At least one, since the looping script may call os.exit again before it ends; the note is
    // still logged just once.
    EXPECT_GE(host.quitRequests, 1);
    EXPECT_TRUE(host.errorLines.empty()) << host.errorLines.front();
    EXPECT_EQ(host.infoLines,
              std::vector<std::string>{
                  "os.exit: the script ends and Tessora quits as by its Quit command"});
  }
}

TEST_F(LuaScript, AScriptsMemoryIsCappedWithAClearError) {
  // Caught, the memory error leaves the script able to go on once the
  // garbage is collected; uncaught it ends the run with the cap named.
  RunLuaScript(
      "local ok, message = pcall(function()\n"
      "  local t = {} for i = 1, 1e9 do t[i] = string.rep('y', 1e6) .. i end end)\n"
      "print(message)\n"
      "collectgarbage()\n"
      "TzrFoo()\n"
      "local t = {} for i = 1, 1e9 do t[i] = string.rep('y', 1e6) .. i end\n"
      "TzrFoo()");
  // Appending i makes the strings distinct, as equal strings could share memory. At about 1 MB
  // each, the 1024 MB cap is reached after roughly a thousand rounds. t is local to the failed
  // function, so collectgarbage can free it and the next TzrFoo runs.
  EXPECT_EQ(host.infoLines, std::vector<std::string>{"not enough memory"});
  EXPECT_EQ(host.commands.size(), 1u);
  EXPECT_EQ(host.errorLines,
            std::vector<std::string>{
                "Script stopped: not enough memory (a script may use at most 1024 MB)"});
}

TEST_F(LuaScript, TaskErrorsInsideTheOutputRaiseWithTheTaskMessage) {
  NTZR::CRef output = Table();
  output->Add("Error", Table());
  // The dotted path adds into the Error table, which therefore has to be there first.
  output->Add("Error.Code", NTZR::NewVal(1));
  output->Add("Error.Msg", NTZR::NewVal("File not found: /x.obj"));
  NTZR::CRef result = Table();
  result->Add("LibOutput", output);
  host.workerAnswers[kFoo] = result;
  RunLuaScript(
      "local ok, message = pcall(TzrFoo, {Path='/x.obj'})\n"
      "print(tostring(ok) .. ' ' .. message)\n"
      "TzrFoo()\n"
      "TzrBar()");
  EXPECT_EQ(host.infoLines, std::vector<std::string>{
                                "false Lua message for line number 1: File not found: /x.obj\n"});
  EXPECT_EQ(host.errorLines,
            std::vector<std::string>{"Lua message for line number 3: File not found: /x.obj\n"});
  EXPECT_EQ(host.commands.size(), 2u) << "the script stops at the failed command";
}

TEST_F(LuaScript, MessagesNameTheScriptLineAlsoForACommandCalledByPcallAndTheFile) {
  host.libraryErrors[kFoo] = "Error: wrong";
  RunLuaScript("\n\nprint(select(2, pcall(TzrFoo)))\nerror('boom')", "/scripts/job.lua");
  EXPECT_EQ(host.infoLines,
            std::vector<std::string>{"Lua message for line number 3: Error: wrong\n"});
  // A plain Lua error names the file given as second argument, without the prefix of command
  // errors.
  EXPECT_EQ(host.errorLines, std::vector<std::string>{"/scripts/job.lua:4: boom"});
}
