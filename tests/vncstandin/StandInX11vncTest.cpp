// The built stand-in with the real x11vnc on an Xvfb of the test's own,
// dialling the test repeater on 127.0.0.1 with ephemeral ports. The
// figures (start to dial, signal to x11vnc gone) are printed and recorded
// as test properties; nothing here asserts a speed.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>

#include "ChildLaunch.h"
#include "FileDescriptor.h"
#include "LogFilter.h"
#include "Net.h"
#include "ProcessTestSupport.h"
#include "ProgramRun.h"
#include "SessionTestSupport.h"
#include "StandInRun.h"
#include "XKeyboard.h"

namespace {

using standin::TStandInRun;
using TClock = std::chrono::steady_clock;
using TArgs = std::vector<std::string>;

TArgs ToolArgs(std::uint16_t port, const std::string& id = "4711") {
  return {"-repeater",          "-connectHost", "127.0.0.1", "-connectPort",
          std::to_string(port), "-maxDepth",    "8",         "-disableScreenSaver",
          "-desktop",           "ID:" + id};
}

long MsSince(TClock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
}

void Figure(const std::string& name, long ms) {
  std::cout << "figure " << name << " " << ms << " ms" << std::endl;
  testing::Test::RecordProperty(name + "_ms", static_cast<int>(ms));
}

int ExitCode(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The stand-in's log so far, for the message of a failed expectation.
std::string Log(const TStandInRun& run) {
  std::string text;
  for (const std::string& line : run.Lines()) {
    text += "\n  " + line;
  }
  return text;
}

bool AnyHolds(const TArgs& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// A viewer that comes through Repeater and takes the first step of the
// handshake: the server's version read, its own sent.
TFileDescriptor JoinAndSayTheVersion(TRepeaterRun& repeater) {
  TFileDescriptor viewer = repeater.JoinAsViewer("4711");
  EXPECT_EQ(Receive(viewer.Get(), 12), "RFB 003.008\n");
  Send(viewer.Get(), "RFB 003.008\n");
  return viewer;
}

// The repeater's lines read so far and those waiting, for a failure message.
std::string RepeaterEvents(TRepeaterRun& repeater) {
  std::string events;
  for (const std::string& line : repeater.Program().Lines()) {
    events += "\n  " + line;
  }
  try {
    while (true) {
      events += "\n  " + repeater.Program().NextLine(100);
    }
  } catch (const std::exception&) {
  }
  return events;
}

// Xvfb and x11vnc, or the reason to skip.
class StandInX11vnc : public testing::Test {
 protected:
  void SetUp() override {
    if (!standin::OnPath("x11vnc")) {
      GTEST_SKIP() << "x11vnc is not installed";
    }
    if (!standin::OnPath("Xvfb")) {
      GTEST_SKIP() << "Xvfb is not installed";
    }
    FXvfb = std::make_unique<standin::TXvfb>();
  }

  std::vector<std::string> Environment() const {
    return standin::StandInEnvironment("/usr/bin:/bin", FXvfb->Display());
  }

  // The stand-in dialling a repeater of its own that holds it under the
  // ID; the process IDs of x11vnc and its keeper (-1 when none came),
  // killed on the way out.
  struct THeld {
    TRepeaterRun Repeater;
    std::unique_ptr<TStandInRun> Run;
    pid_t Keeper = -1;
    pid_t X11vnc = -1;
    std::unique_ptr<standin::TKillGuard> KeeperGuard;
    std::unique_ptr<standin::TKillGuard> Guard;
  };

  std::unique_ptr<THeld> StartHeld() {
    auto held = std::make_unique<THeld>();
    held->Run = std::make_unique<TStandInRun>(ToolArgs(held->Repeater.ServerPort()), Environment());
    held->Repeater.Program().WaitForLine("server-id ID:4711", 20000);
    const standin::TX11vncProcesses found = standin::WaitForX11vnc(held->Run->ProcessID(), 5000);
    held->Keeper = found.Keeper;
    held->X11vnc = found.X11vnc;
    held->KeeperGuard = std::make_unique<standin::TKillGuard>(held->Keeper);
    held->Guard = std::make_unique<standin::TKillGuard>(held->X11vnc);
    return held;
  }

  // A viewer through the repeater that holds the session (and, with
  // Keysym, types that key); once the stand-in says "Client Connected".
  std::unique_ptr<TProgramRun> JoinViewer(THeld& held, const std::string& Keysym = "") {
    auto viewer = std::make_unique<TProgramRun>(
        "\"" + ViewerPath() + "\" --port " + std::to_string(held.Repeater.ViewerPort()) +
        " --id 4711 --hold-ms 60000" + (Keysym.empty() ? "" : " --keysym " + Keysym));
    viewer->WaitForLine("desktop-name ID:4711", 20000);
    held.Run->WaitForLine("Client Connected", 10000);
    return viewer;
  }

  std::unique_ptr<standin::TXvfb> FXvfb;
};

TEST_F(StandInX11vnc, NoRepeaterClearLineAndExit) {
  // A port that was just free and is closed again: nothing listens there.
  std::uint16_t port = 0;
  {
    TFileDescriptor probe = ListenLoopback(0);
    port = LocalPort(probe.Get());
  }
  TStandInRun run(ToolArgs(port), Environment());
  EXPECT_EQ(ExitCode(run.WaitForExit(30000)), 1);
  ASSERT_FALSE(run.Lines().empty());
  EXPECT_EQ(run.Lines().back(),
            "OSXvnc-server: cannot reach the repeater at 127.0.0.1:" + std::to_string(port))
      << Log(run);
  EXPECT_FALSE(AnyHolds(run.Lines(), "disconnected"));
  EXPECT_FALSE(AnyHolds(run.Lines(), "Client Connected"));
}

TEST_F(StandInX11vnc, CannotOpenTheDisplay) {
  // A display number no X server has: Xvfb's own plus a thousand. Counted,
  // not written after it: ":0" followed by "000" is display 0 again.
  const std::string display = ":" + std::to_string(std::stoi(FXvfb->Display().substr(1)) + 1000);
  TRepeaterRun repeater;
  TStandInRun run(ToolArgs(repeater.ServerPort()),
                  standin::StandInEnvironment("/usr/bin:/bin", display));
  EXPECT_EQ(ExitCode(run.WaitForExit(30000)), 1);
  ASSERT_FALSE(run.Lines().empty());
  EXPECT_EQ(run.Lines().back(), "OSXvnc-server: cannot open the X display " + display);
  EXPECT_FALSE(AnyHolds(run.Lines(), "disconnected"));
}

// Held by the repeater, x11vnc says nothing of a viewer until one comes
// through and finishes the handshake; once it has gone, the stand-in says
// so and ends.
TEST_F(StandInX11vnc, HeldUnpairedThenAViewerComesAndGoes) {
  TRepeaterRun repeater;
  const TClock::time_point repeaterClock = TClock::now();
  const TClock::time_point start = TClock::now();
  TStandInRun run(ToolArgs(repeater.ServerPort()), Environment());
  const std::string accepted = repeater.Program().WaitForLine("server-accepted", 20000);
  // The repeater's clock started a little before its port lines were read.
  Figure("start_to_dial",
         EventTime(accepted) -
             std::chrono::duration_cast<std::chrono::milliseconds>(start - repeaterClock).count());
  repeater.Program().WaitForLine("server-id ID:4711", 20000);
  const standin::TX11vncProcesses found = standin::WaitForX11vnc(run.ProcessID(), 5000);
  const pid_t x11vnc = found.X11vnc;
  ASSERT_GT(x11vnc, 0);
  standin::TKillGuard keeperGuard(found.Keeper);
  standin::TKillGuard guard(x11vnc);

  // A few seconds held: x11vnc waits, and nothing says a viewer is there.
  EXPECT_THROW(run.WaitForLine("Client Connected", 3000), std::runtime_error);
  EXPECT_FALSE(standin::Gone(x11vnc));

  TProgramRun viewer("\"" + ViewerPath() + "\" --port " + std::to_string(repeater.ViewerPort()) +
                     " --id 4711 --hold-ms 1000");
  viewer.WaitForLine("desktop-name ID:4711", 20000);
  EXPECT_EQ(run.WaitForLine("Client Connected", 10000), "Client Connected");
  EXPECT_FALSE(AnyHolds(run.Lines(), "disconnected"));
  EXPECT_EQ(viewer.WaitForExit(20000), 0);

  EXPECT_EQ(ExitCode(run.WaitForExit(20000)), 0);
  EXPECT_TRUE(standin::Gone(x11vnc));
  EXPECT_EQ(run.Lines().back(), "Client disconnected");
  EXPECT_EQ(std::count(run.Lines().begin(), run.Lines().end(), "Client Connected"), 1);
  for (std::size_t i = 0; i + 1 < run.Lines().size(); ++i) {
    if (run.Lines()[i] != "Client Connected") {
      EXPECT_FALSE(HoldsToolText(run.Lines()[i])) << run.Lines()[i];
    }
  }
}

// A viewer that goes away in the middle of the handshake was never
// connected, but it has come and gone: the tool may wait for the next one.
TEST_F(StandInX11vnc, ViewerLeavingInTheHandshakeIsADisconnectionWithoutConnection) {
  TRepeaterRun repeater;
  TStandInRun run(ToolArgs(repeater.ServerPort()), Environment());
  repeater.Program().WaitForLine("server-id ID:4711", 20000);
  {
    TFileDescriptor viewer = JoinAndSayTheVersion(repeater);
    run.WaitForLine("Client Protocol Version 3.8", 10000);
  }
  EXPECT_EQ(ExitCode(run.WaitForExit(20000)), 0);
  ASSERT_FALSE(run.Lines().empty());
  EXPECT_EQ(run.Lines().back(), "Client disconnected during the handshake") << Log(run);
  EXPECT_EQ(std::count_if(run.Lines().begin(), run.Lines().end(),
                          [](const std::string& l) { return HoldsToolText(l); }),
            1);
}

// A viewer already waiting at the repeater that finishes the handshake,
// takes a frame and leaves at once is a whole session: both marks, so that
// the tool restarts for the next one. x11vnc itself logs such a viewer
// late or not at all.
TEST_F(StandInX11vnc, AQuickViewerGetsBothMarks) {
  TRepeaterRun repeater;
  TProgramRun viewer("\"" + ViewerPath() + "\" --port " + std::to_string(repeater.ViewerPort()) +
                     " --id 4711 --hold-ms 100 --frame /dev/null");
  repeater.Program().WaitForLine("viewer-id ID:4711", 20000);
  TStandInRun run(ToolArgs(repeater.ServerPort()), Environment());
  const std::string done = viewer.WaitForLine("desktop-name ID:4711", 20000);
  const TClock::time_point handshake = TClock::now();
  EXPECT_EQ(run.WaitForLine("Client Connected", 10000), "Client Connected");
  Figure("handshake_to_client_connected", MsSince(handshake));
  EXPECT_EQ(viewer.WaitForExit(20000), 0);
  EXPECT_EQ(ExitCode(run.WaitForExit(20000)), 0) << Log(run);
  EXPECT_EQ(run.Lines().back(), "Client disconnected") << Log(run);
}

// A viewer that says its version and then nothing holds neither the
// session nor the ID: it is dropped at the deadline, and the next viewer,
// through the server the tool starts again, is served.
TEST_F(StandInX11vnc, SilentViewerDroppedThenARealViewerServed) {
  TRepeaterRun repeater;
  {
    TStandInRun run(ToolArgs(repeater.ServerPort()), Environment());
    repeater.Program().WaitForLine("server-id ID:4711", 20000);
    TFileDescriptor silent = JoinAndSayTheVersion(repeater);
    const TClock::time_point joined = TClock::now();
    EXPECT_TRUE(ClosedWithin(silent.Get(), 60000));
    const long closedAfter = MsSince(joined);
    EXPECT_GE(closedAfter, 25000) << "the silent viewer's connection closed early; the repeater:"
                                  << RepeaterEvents(repeater);
    EXPECT_EQ(ExitCode(run.WaitForExit(20000)), 0);
    EXPECT_EQ(run.Lines().back(), "Client disconnected: no handshake within 30 s") << Log(run);
  }
  TStandInRun again(ToolArgs(repeater.ServerPort()), Environment());
  TProgramRun viewer("\"" + ViewerPath() + "\" --port " + std::to_string(repeater.ViewerPort()) +
                     " --id 4711 --hold-ms 200");
  try {
    viewer.WaitForLine("desktop-name ID:4711", 20000);
  } catch (const std::exception& e) {
    // What each of them has written by now, read to its end.
    while (again.NextLine(0)) {
    }
    FAIL() << e.what() << "\nthe repeater's events:" << RepeaterEvents(repeater)
           << "\nthe stand-in:" << Log(again);
  }
  EXPECT_EQ(again.WaitForLine("Client Connected", 10000), "Client Connected");
  EXPECT_EQ(viewer.WaitForExit(20000), 0);
  EXPECT_EQ(ExitCode(again.WaitForExit(20000)), 0) << Log(again);
}

TEST_F(StandInX11vnc, RepeaterDropsTheServerUnpaired) {
  TRepeaterRun repeater("--drop-unpaired-ms 1500");
  TStandInRun run(ToolArgs(repeater.ServerPort()), Environment());
  repeater.Program().WaitForLine("dropped ID:4711 server", 20000);
  EXPECT_EQ(ExitCode(run.WaitForExit(20000)), 1);
  ASSERT_FALSE(run.Lines().empty());
  EXPECT_EQ(run.Lines().back(),
            "OSXvnc-server: the repeater at 127.0.0.1:" + std::to_string(repeater.ServerPort()) +
                " closed the connection before a viewer came");
  EXPECT_FALSE(AnyHolds(run.Lines(), "disconnected"));
  EXPECT_FALSE(AnyHolds(run.Lines(), "Client Connected"));
}

TEST_F(StandInX11vnc, NothingListensOnAPort) {
  std::unique_ptr<THeld> held = StartHeld();
  std::unique_ptr<TStandInRun>& run = held->Run;
  const pid_t x11vnc = held->X11vnc;
  ASSERT_GT(x11vnc, 0);
  // x11vnc opens its listening sockets while it sets up the screen.
  run->WaitForLine("screen setup finished", 10000);
  const std::vector<unsigned long> tcp = standin::TcpInodes(false);
  const std::vector<unsigned long> listening = standin::TcpInodes(true);
  // The stand-in holds the connection to the repeater, so the reading works;
  // x11vnc holds no TCP socket at all, its viewer is its standard input.
  const std::vector<unsigned long> standIn = standin::SocketInodes(run->ProcessID());
  EXPECT_TRUE(std::any_of(standIn.begin(), standIn.end(), [&](unsigned long inode) {
    return std::find(tcp.begin(), tcp.end(), inode) != tcp.end();
  }));
  for (pid_t pid : {x11vnc, run->ProcessID()}) {
    for (unsigned long inode : standin::SocketInodes(pid)) {
      EXPECT_EQ(std::find(listening.begin(), listening.end(), inode), listening.end())
          << "process " << pid << " listens on the socket with inode " << inode;
      if (pid == x11vnc) {
        EXPECT_EQ(std::find(tcp.begin(), tcp.end(), inode), tcp.end())
            << "x11vnc holds a TCP socket, inode " << inode;
      }
    }
  }
}

// How a session ends: signals to the stand-in, one right after the other,
// or SIGKILL to the keeper or to x11vnc.
struct TEnding {
  const char* Name;
  enum TTarget { StandIn, Keeper, X11vnc } Target;
  std::vector<int> Signals;
};

void PrintTo(const TEnding& c, std::ostream* out) {
  *out << c.Name;
}

void End(const TEnding& ending, TStandInRun& run, pid_t keeper, pid_t x11vnc) {
  for (int signal : ending.Signals) {
    if (ending.Target == TEnding::StandIn) {
      run.Signal(signal);
    } else {
      ::kill(ending.Target == TEnding::Keeper ? keeper : x11vnc, signal);
    }
  }
}

class StandInX11vncSegments : public StandInX11vnc, public testing::WithParamInterface<TEnding> {};

// x11vnc reads the screen through System V shared memory; none of its
// segments is left however the session ends. They are looked up by their
// creator, x11vnc (/proc/sysvipc/shm, as "ipcs -m -p" shows it).
TEST_P(StandInX11vncSegments, NoneLeftHoweverTheSessionEnds) {
  std::unique_ptr<THeld> held = StartHeld();
  ASSERT_GT(held->X11vnc, 0);
  std::unique_ptr<TProgramRun> viewer = JoinViewer(*held);
  // Else this test would prove nothing.
  const std::size_t during = standin::SharedMemoryOf(held->X11vnc).size();
  std::cout << "figure segments of x11vnc during the session " << during << std::endl;
  ASSERT_GT(during, 0u) << "x11vnc does not use shared memory";

  const TClock::time_point sent = TClock::now();
  End(GetParam(), *held->Run, held->Keeper, held->X11vnc);
  ASSERT_TRUE(standin::WaitGone(held->X11vnc, 10000));
  Figure(std::string("viewer_") + GetParam().Name + "_to_x11vnc_gone", MsSince(sent));
  EXPECT_TRUE(standin::WaitGone(held->Keeper, 10000));
  held->Run->WaitForExit(10000);
  // A segment still mapped by the X server goes once the server has seen
  // x11vnc's connection close.
  EXPECT_TRUE(testsupport::WaitUntil([&] { return standin::SharedMemoryOf(held->X11vnc).empty(); },
                                     std::chrono::seconds(10)))
      << standin::SharedMemoryOf(held->X11vnc).size() << " segments of x11vnc left"
      << Log(*held->Run);
}

INSTANTIATE_TEST_SUITE_P(Endings, StandInX11vncSegments,
                         testing::Values(TEnding{"standin_sigterm", TEnding::StandIn, {SIGTERM}},
                                         TEnding{"tool_stop", TEnding::StandIn, {SIGTERM, SIGKILL}},
                                         TEnding{"standin_sigkill", TEnding::StandIn, {SIGKILL}},
                                         TEnding{"keeper_sigkill", TEnding::Keeper, {SIGKILL}},
                                         TEnding{"x11vnc_sigkill", TEnding::X11vnc, {SIGKILL}}),
                         [](const testing::TestParamInfo<TEnding>& param) {
                           return std::string(param.param.Name);
                         });

// The tool's stop (SIGTERM and at once SIGKILL to the stand-in) leaves the
// display's keyboard as it was: x11vnc maps a key the keymap lacks to a
// spare keycode when a viewer types it, and turns auto-repeat off while the
// viewer is there; only an x11vnc that is asked to end undoes both.
TEST_F(StandInX11vnc, TheToolsStopLeavesTheKeyboardAsItWas) {
#ifndef ZUDIDO_TEST_XLIB
  GTEST_SKIP() << "built without Xlib";
#else
  const standin::TXKeyboard keyboard(FXvfb->Display());
  auto holding = [&] { return keyboard.KeycodesHolding(standin::KEuroSign); };
  const int before = holding();
  const bool repeatBefore = keyboard.AutoRepeatOn();
  std::unique_ptr<THeld> held = StartHeld();
  ASSERT_GT(held->X11vnc, 0);
  std::unique_ptr<TProgramRun> viewer = JoinViewer(*held, std::to_string(standin::KEuroSign));
  viewer->WaitForLine("key-sent " + std::to_string(standin::KEuroSign), 20000);
  // Else this test would prove nothing.
  ASSERT_TRUE(
      testsupport::WaitUntil([&] { return holding() == before + 1; }, std::chrono::seconds(10)))
      << "x11vnc did not map EuroSign: " << holding() << " keycodes";
  const bool repeatTurnedOff =
      testsupport::WaitUntil([&] { return !keyboard.AutoRepeatOn(); }, std::chrono::seconds(3));
  std::cout << "figure keycodes with EuroSign before " << before << ", during " << before + 1
            << "; auto-repeat before " << (repeatBefore ? "on" : "off") << ", during "
            << (repeatTurnedOff ? "off" : "on") << std::endl;

  held->Run->Signal(SIGTERM);
  held->Run->Signal(SIGKILL);
  ASSERT_TRUE(standin::WaitGone(held->X11vnc, 10000));
  EXPECT_TRUE(standin::WaitGone(held->Keeper, 10000));
  EXPECT_TRUE(testsupport::WaitUntil([&] { return holding() == before; }, std::chrono::seconds(5)))
      << holding() << " keycodes hold EuroSign after the stop, " << before << " before";
  EXPECT_TRUE(testsupport::WaitUntil([&] { return keyboard.AutoRepeatOn() == repeatBefore; },
                                     std::chrono::seconds(5)))
      << "auto-repeat was " << (repeatBefore ? "on" : "off") << " before and is not after";
#endif
}

// Under nohup a hang-up of the whole process group leaves the sharing as
// it is: the stand-in keeps SIGHUP ignored, and x11vnc, which would catch
// it, is in a group of its own. SIGTERM still ends both.
TEST_F(StandInX11vnc, AHangUpOfTheGroupUnderNohupEndsNothing) {
  TRepeaterRun repeater;
  std::vector<std::string> argv = {"/usr/bin/setsid",          "/bin/sh", "-c",
                                   "trap '' HUP; exec \"$@\"", "sh",      standin::StandInPath()};
  for (const std::string& arg : ToolArgs(repeater.ServerPort())) {
    argv.push_back(arg);
  }
  const pid_t standIn = LaunchProgram(argv, Environment(), -1, -1);
  repeater.Program().WaitForLine("server-id ID:4711", 20000);
  const standin::TX11vncProcesses found = standin::WaitForX11vnc(standIn, 5000);
  ASSERT_GT(found.X11vnc, 0);
  standin::TKillGuard keeperGuard(found.Keeper);
  standin::TKillGuard x11vncGuard(found.X11vnc);
  // setsid made the stand-in the leader of its own group: the group is its pid.
  ::kill(-standIn, SIGHUP);
  ::usleep(500 * 1000);
  EXPECT_FALSE(standin::Gone(standIn)) << "SIGHUP under nohup ended the stand-in";
  EXPECT_FALSE(standin::Gone(found.X11vnc)) << "SIGHUP under nohup ended x11vnc";
  ::kill(standIn, SIGTERM);
  EXPECT_TRUE(standin::WaitGone(found.X11vnc, 10000));
  const int status = standin::CollectWithin(standIn, 10000);
  EXPECT_EQ(ExitCode(status), 128 + SIGTERM);
}

// The signals sent to the stand-in, one right after the other.
struct TKill {
  const char* Name;
  std::vector<int> Signals;
};

void PrintTo(const TKill& c, std::ostream* out) {
  *out << c.Name;
}

class StandInX11vncKilled : public StandInX11vnc, public testing::WithParamInterface<TKill> {};

TEST_P(StandInX11vncKilled, LeavesNoX11vnc) {
  std::unique_ptr<THeld> held = StartHeld();
  TRepeaterRun& repeater = held->Repeater;
  std::unique_ptr<TStandInRun>& run = held->Run;
  const pid_t x11vnc = held->X11vnc;
  ASSERT_GT(x11vnc, 0);
  const TClock::time_point sent = TClock::now();
  for (int signal : GetParam().Signals) {
    run->Signal(signal);
  }
  ASSERT_TRUE(standin::WaitGone(x11vnc, 10000));
  Figure(std::string(GetParam().Name) + "_to_x11vnc_gone", MsSince(sent));
  const int status = run->WaitForExit(10000);
  // A SIGKILL right after a SIGTERM may come once the stand-in has ended by
  // the first: then it ended as after SIGTERM alone.
  const bool endedByTerm = WIFEXITED(status) && ExitCode(status) == 128 + SIGTERM;
  if (GetParam().Signals == std::vector<int>{SIGKILL} ||
      (GetParam().Signals.back() == SIGKILL && !endedByTerm)) {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  } else {
    EXPECT_EQ(ExitCode(status), 128 + SIGTERM) << status << Log(*run);
    ASSERT_FALSE(run->Lines().empty());
    EXPECT_EQ(run->Lines().back(), "OSXvnc-server: stopped by signal 15") << Log(*run);
  }
  // The repeater sees the held connection close.
  repeater.Program().WaitForLine("gone-unpaired ID:4711 server", 10000);
}

// The last is how the tool stops its server: SIGTERM and, at once, SIGKILL.
INSTANTIATE_TEST_SUITE_P(Signals, StandInX11vncKilled,
                         testing::Values(TKill{"sigterm", {SIGTERM}}, TKill{"sigkill", {SIGKILL}},
                                         TKill{"sigterm_then_sigkill", {SIGTERM, SIGKILL}}),
                         [](const testing::TestParamInfo<TKill>& param) {
                           return std::string(param.param.Name);
                         });

// The program that started the stand-in is killed: the stand-in's
// parent-death signal ends it and x11vnc, while its standard error is
// still read (so it is not the reader's end that stops it).
TEST_F(StandInX11vnc, DeathOfItsParentLeavesNoX11vnc) {
  TRepeaterRun repeater;
  std::vector<std::string> argv = {standin::StandInPath()};
  for (const std::string& arg : ToolArgs(repeater.ServerPort())) {
    argv.push_back(arg);
  }
  std::vector<std::string> environment = Environment();
  std::vector<char*> args = PointerArray(argv);
  std::vector<char*> envp = PointerArray(environment);
  TPipe report;
  TPipe error;
  ASSERT_TRUE(MakePipe(report) && MakePipe(error));
  TChildPlan plan;
  plan.Path = argv.front().c_str();
  plan.Argv = args.data();
  plan.Envp = envp.data();
  plan.StdErr = error.WriteEnd.Get();
  plan.HighestDescriptor = HighestDescriptor();

  pid_t intermediate = ::fork();
  ASSERT_GE(intermediate, 0);
  if (intermediate == 0) {
    pid_t standIn = LaunchChild(plan);
    (void)!::write(report.WriteEnd.Get(), &standIn, sizeof standIn);
    while (true) {
      ::pause();
    }
  }
  standin::TKillGuard intermediateGuard(intermediate);
  report.WriteEnd.Close();
  error.WriteEnd.Close();
  pid_t standIn = -1;
  ASSERT_EQ(::read(report.ReadEnd.Get(), &standIn, sizeof standIn),
            static_cast<ssize_t>(sizeof standIn));
  ASSERT_GT(standIn, 0);
  standin::TKillGuard standInGuard(standIn);
  repeater.Program().WaitForLine("server-id ID:4711", 20000);
  const standin::TX11vncProcesses found = standin::WaitForX11vnc(standIn, 5000);
  const pid_t x11vnc = found.X11vnc;
  ASSERT_GT(x11vnc, 0);
  standin::TKillGuard keeperGuard(found.Keeper);
  standin::TKillGuard x11vncGuard(x11vnc);

  ::kill(intermediate, SIGKILL);
  ::waitpid(intermediate, nullptr, 0);
  EXPECT_TRUE(standin::WaitGone(standIn, 10000));
  EXPECT_TRUE(standin::WaitGone(x11vnc, 10000));
  // What the stand-in wrote last: it was told to stop by SIGTERM, its
  // parent-death signal.
  std::string text;
  char chunk[4096];
  for (ssize_t n; (n = ::read(error.ReadEnd.Get(), chunk, sizeof chunk)) > 0;) {
    text.append(chunk, static_cast<std::size_t>(n));
  }
  EXPECT_TRUE(text.ends_with("OSXvnc-server: stopped by signal 15\n")) << text;
}

}  // namespace
