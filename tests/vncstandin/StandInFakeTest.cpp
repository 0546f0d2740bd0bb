// The built stand-in with a fake x11vnc found first in PATH: a shell script
// per behaviour that records how it was run or writes scripted lines.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <ostream>
#include <sstream>

#include "Keeper.h"
#include "LogFilter.h"
#include "ProcessTestSupport.h"
#include "StandInRun.h"

namespace {

using standin::TStandInRun;
using testsupport::TTempDir;
using TArgs = std::vector<std::string>;

const TArgs KToolArgs = {"-repeater", "-connectHost", "127.0.0.1", "-connectPort",
                         "2011",      "-maxDepth",    "8",         "-disableScreenSaver",
                         "-desktop",  "ID:4711"};

// A folder whose x11vnc is Script; it notes each run in the file "ran".
// The script finds its folder in $here.
class FakeX11vnc {
 public:
  explicit FakeX11vnc(const std::string& Script) {
    FDir.Write("x11vnc", "#!/bin/sh\nhere=$(dirname \"$0\")\necho ran >> \"$here/ran\"\n" + Script,
               0755);
  }
  // PATH for the stand-in: the fake first, then what the script needs.
  std::string Path() const { return FDir.Path() + ":/usr/bin:/bin"; }
  std::string File(const std::string& name) const { return FDir.File(name); }
  bool Ran() const { return testsupport::FileExists(FDir.File("ran")); }

 private:
  TTempDir FDir;
};

// A stand-in whose fake x11vnc (Prelude first, then Hold) has said it
// dialled and then waits; the keeper's and the fake's process IDs, killed
// on the way out.
struct THeldFake {
  explicit THeldFake(const std::string& Prelude, const std::string& Hold = "exec sleep 30\n")
      : Fake(Prelude + "echo 'reverse_connect: h:-1/h OK' >&2\n" + Hold),
        Run(KToolArgs, standin::StandInEnvironment(Fake.Path(), ":0")) {
    Run.WaitForLine("reverse_connect", 10000);
    const standin::TX11vncProcesses found = standin::WaitForX11vnc(Run.ProcessID(), 5000);
    Keeper = found.Keeper;
    X11vnc = found.X11vnc;
    KeeperGuard = std::make_unique<standin::TKillGuard>(Keeper);
    Guard = std::make_unique<standin::TKillGuard>(X11vnc);
  }

  FakeX11vnc Fake;
  TStandInRun Run;
  pid_t Keeper = -1;
  pid_t X11vnc = -1;
  std::unique_ptr<standin::TKillGuard> KeeperGuard;
  std::unique_ptr<standin::TKillGuard> Guard;
};

std::string Contents(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int ExitCode(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct TRefusal {
  const char* Name;
  TArgs Args;
  const char* Line;
};

void PrintTo(const TRefusal& c, std::ostream* out) {
  *out << c.Name;
}

class StandInRefuses : public testing::TestWithParam<TRefusal> {};

// A refusal is one line and status 2, and x11vnc never runs.
TEST_P(StandInRefuses, OneLineExitTwoNothingStarted) {
  FakeX11vnc fake("exec sleep 30\n");
  TStandInRun run(GetParam().Args, standin::StandInEnvironment(fake.Path(), ":0"));
  EXPECT_EQ(ExitCode(run.WaitForExit(10000)), 2);
  EXPECT_EQ(run.Lines(), TArgs{GetParam().Line});
  EXPECT_FALSE(fake.Ran());
}

TArgs Replaced(const std::string& option, const std::string& value) {
  TArgs args = KToolArgs;
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == option) {
      args[i + 1] = value;
    }
  }
  return args;
}

TArgs Added(const TArgs& more) {
  TArgs args = KToolArgs;
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StandInRefuses,
    testing::Values(
        TRefusal{"UnknownOption", Added({"-rfbport"}),
                 "OSXvnc-server: unknown option \"-rfbport\""},
        TRefusal{"MissingValue",
                 {"-repeater", "-connectHost", "h", "-connectPort", "2011", "-desktop"},
                 "OSXvnc-server: -desktop needs a value"},
        TRefusal{"GivenTwice", Added({"-maxDepth", "8"}),
                 "OSXvnc-server: -maxDepth is given twice"},
        TRefusal{"ValueLeftOut",
                 {"-repeater", "-connectHost", "-connectPort", "2011", "-desktop", "ID:1"},
                 "OSXvnc-server: -connectHost needs a value"},
        TRefusal{"PortOutside", Replaced("-connectPort", "65536"),
                 "OSXvnc-server: -connectPort \"65536\" is not a port from 1 to 65535"},
        TRefusal{"PortZero", Replaced("-connectPort", "0"),
                 "OSXvnc-server: -connectPort \"0\" is not a port from 1 to 65535"},
        TRefusal{"HostCharacters", Replaced("-connectHost", "127.0.0.1,evil"),
                 "OSXvnc-server: -connectHost \"127.0.0.1,evil\" is not a host name or address"},
        TRefusal{"DesktopNotId", Replaced("-desktop", "4711"),
                 "OSXvnc-server: -desktop \"4711\" is not ID: followed by 1 to 4 digits"},
        TRefusal{"DesktopTooLong", Replaced("-desktop", "ID:47110"),
                 "OSXvnc-server: -desktop \"ID:47110\" is not ID: followed by 1 to 4 digits"},
        TRefusal{"NoOptions", {}, "OSXvnc-server: -repeater is missing"}),
    [](const testing::TestParamInfo<TRefusal>& param) { return std::string(param.param.Name); });

TEST(StandInFake, RunsX11vncDirectlyWithItsArguments) {
  FakeX11vnc fake("printf '%s\\n' \"$@\" > \"$here/args\"\n");
  // The options in another order than the tool's.
  TStandInRun run({"-desktop", "ID:0613", "-disableScreenSaver", "-connectPort", "99",
                   "-connectHost", "repeater.example.org", "-repeater", "-maxDepth", "8"},
                  standin::StandInEnvironment(fake.Path(), ":5"));
  run.WaitForExit(10000);
  EXPECT_EQ(Contents(fake.File("args")),
            "-norc\n-display\n:5\n-rfbport\n0\n-rfbportv6\n0\n-no6\n-nopw\n-once\n-noremote\n"
            "-nocmds\n-nodpms\n-desktop\nID:0613\n-connect_or_exit\n"
            "repeater=ID:0613+repeater.example.org:-99\n");
}

TEST(StandInFake, X11vncsStandardInputIsEmptyAndNoTerminal) {
  FakeX11vnc fake(
      "if [ -t 0 ]; then echo terminal; else echo no terminal; fi > \"$here/stdin\"\n"
      "cat >> \"$here/stdin\"\necho end of input >> \"$here/stdin\"\n");
  TStandInRun run(KToolArgs, standin::StandInEnvironment(fake.Path(), ":0"));
  run.WaitForExit(10000);
  EXPECT_TRUE(fake.Ran());
  EXPECT_EQ(Contents(fake.File("stdin")), "no terminal\nend of input\n");
}

// x11vnc's own lines with either text pass through changed; only the
// stand-in's two lines hold them, each once and in their place.
TEST(StandInFake, OnlyTheStandInsOwnLinesHoldTheToolsTexts) {
  FakeX11vnc fake(
      "echo 'x11vnc: client disconnected from 127.0.0.1' >&2\n"
      "echo 'Client Connected, says x11vnc' >&2\n"
      "echo 'reverse_connect: 127.0.0.1:-2011/127.0.0.1 OK' >&2\n"
      "echo 'on standard output: disconnected'\n"
      "echo 'client_set_net: 127.0.0.1  0.0004' >&2\n"
      "echo 'x11vnc: client disconnected from 127.0.0.1' >&2\n"
      "printf 'an unfinished line, disconnected' >&2\n");
  TStandInRun run(KToolArgs, standin::StandInEnvironment(fake.Path(), ":0"));
  EXPECT_EQ(ExitCode(run.WaitForExit(10000)), 0);
  const TArgs expected = {"x11vnc: client Disconnected from 127.0.0.1",
                          "Client connected, says x11vnc",
                          "reverse_connect: 127.0.0.1:-2011/127.0.0.1 OK",
                          "on standard output: Disconnected",
                          "client_set_net: 127.0.0.1  0.0004",
                          "Client Connected",
                          "x11vnc: client Disconnected from 127.0.0.1",
                          "an unfinished line, Disconnected",
                          "Client disconnected"};
  EXPECT_EQ(run.Lines(), expected);
}

TEST(StandInFake, X11vncEndingWithoutViewerIsNoDisconnection) {
  FakeX11vnc fake("echo 'reverse_connect: 127.0.0.1:-2011/127.0.0.1 OK' >&2\nexit 1\n");
  TStandInRun run(KToolArgs, standin::StandInEnvironment(fake.Path(), ":0"));
  EXPECT_EQ(ExitCode(run.WaitForExit(10000)), 1);
  ASSERT_FALSE(run.Lines().empty());
  EXPECT_EQ(run.Lines().back(),
            "OSXvnc-server: the repeater at 127.0.0.1:2011 closed the connection before a viewer "
            "came");
  for (const std::string& line : run.Lines()) {
    EXPECT_FALSE(HoldsToolText(line)) << line;
  }
}

TEST(StandInFake, NoDisplayNothingStarted) {
  FakeX11vnc fake("exec sleep 30\n");
  TStandInRun run(KToolArgs, standin::StandInEnvironment(fake.Path(), ""));
  EXPECT_EQ(ExitCode(run.WaitForExit(10000)), 1);
  EXPECT_EQ(run.Lines(),
            TArgs{"OSXvnc-server: DISPLAY is not set: there is no X display to share"});
  EXPECT_FALSE(fake.Ran());
}

TEST(StandInFake, NoX11vncInstalled) {
  TTempDir empty;
  // A runnable x11vnc in the current directory does not count.
  empty.Write("x11vnc", "#!/bin/sh\n", 0755);
  TStandInRun run(KToolArgs, standin::StandInEnvironment(".:" + empty.Path() + "/none", ":0"));
  EXPECT_EQ(ExitCode(run.WaitForExit(10000)), 1);
  EXPECT_EQ(run.Lines(), TArgs{"OSXvnc-server: x11vnc is not installed (no x11vnc in PATH)"});
}

// An x11vnc that will not end when asked is killed once its time is up.
TEST(StandInFake, SigtermEndsEvenAnX11vncThatIgnoresIt) {
  THeldFake held("trap '' INT TERM\n");
  TStandInRun& run = held.Run;
  const pid_t x11vnc = held.X11vnc;
  ASSERT_GT(x11vnc, 0);
  run.Signal(SIGTERM);
  const int status = run.WaitForExit(10000);
  EXPECT_TRUE(standin::Gone(x11vnc));
  EXPECT_EQ(ExitCode(status), 128 + SIGTERM);
  EXPECT_EQ(run.Lines().back(), "OSXvnc-server: stopped by signal 15");
}

// The tool's own stop: SIGTERM and at once SIGKILL to the stand-in, which
// is dead before it can act on the SIGTERM. x11vnc is still asked to end
// (so that it can undo what it did to the display), and one that will not
// is killed once the grace has passed.
struct TToolStop {
  const char* Name;
  const char* Prelude;
  const char* Hold;
  bool Asked;  // the fake notes being asked (SIGINT) in the file "asked"
};

void PrintTo(const TToolStop& c, std::ostream* out) {
  *out << c.Name;
}

class StandInToolStop : public testing::TestWithParam<TToolStop> {};

TEST_P(StandInToolStop, X11vncIsAskedToEndAndGoneWithinTheGrace) {
  THeldFake held(GetParam().Prelude, GetParam().Hold);
  ASSERT_GT(held.X11vnc, 0);
  const std::chrono::steady_clock::time_point sent = std::chrono::steady_clock::now();
  held.Run.Signal(SIGTERM);
  held.Run.Signal(SIGKILL);
  ASSERT_TRUE(standin::WaitGone(held.X11vnc, 10000));
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent)
          .count();
  std::cout << "figure tool's stop to x11vnc gone (" << GetParam().Name << ") " << ms << " ms"
            << std::endl;
  EXPECT_LT(ms, KX11vncGrace.count() + 5000);
  EXPECT_EQ(testsupport::FileExists(held.Fake.File("asked")), GetParam().Asked);
  EXPECT_TRUE(standin::WaitGone(held.Keeper, 5000));
}

INSTANTIATE_TEST_SUITE_P(
    Table, StandInToolStop,
    testing::Values(TToolStop{"EndsWhenAsked",
                              "trap 'touch \"$here/asked\"; kill $!; exit 0' INT\n",
                              "sleep 30 &\nwait\n", true},
                    TToolStop{"WillNotEnd", "trap '' INT TERM\n", "exec sleep 30\n", false}),
    [](const testing::TestParamInfo<TToolStop>& param) { return std::string(param.param.Name); });

struct TStopSignal {
  int Signal;
};

void PrintTo(const TStopSignal& c, std::ostream* out) {
  *out << strsignal(c.Signal);
}

class StandInStops : public testing::TestWithParam<TStopSignal> {};

TEST_P(StandInStops, EndsX11vncAndItself) {
  THeldFake held("");
  TStandInRun& run = held.Run;
  const pid_t x11vnc = held.X11vnc;
  ASSERT_GT(x11vnc, 0);
  run.Signal(GetParam().Signal);
  const int status = run.WaitForExit(10000);
  EXPECT_TRUE(standin::Gone(x11vnc));
  EXPECT_EQ(ExitCode(status), 128 + GetParam().Signal);
  EXPECT_EQ(run.Lines().back(),
            "OSXvnc-server: stopped by signal " + std::to_string(GetParam().Signal));
}

INSTANTIATE_TEST_SUITE_P(Signals, StandInStops,
                         testing::Values(TStopSignal{SIGTERM}, TStopSignal{SIGINT},
                                         TStopSignal{SIGHUP}));

// The reader of the stand-in's standard error goes away (the tool has gone
// without a signal reaching us): x11vnc and the stand-in end.
TEST(StandInFake, ReaderGoneEndsX11vncAndItself) {
  THeldFake held("");
  TStandInRun& run = held.Run;
  const pid_t x11vnc = held.X11vnc;
  ASSERT_GT(x11vnc, 0);
  run.CloseStderr();
  EXPECT_EQ(ExitCode(run.WaitForExit(10000)), 1);
  EXPECT_TRUE(standin::Gone(x11vnc));
}

}  // namespace
