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
#include "SessionTestSupport.h"
#include "StandInRun.h"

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
  // ID; x11vnc's process ID (-1 when none came), killed on the way out.
  struct THeld {
    TRepeaterRun Repeater;
    std::unique_ptr<TStandInRun> Run;
    pid_t X11vnc = -1;
    std::unique_ptr<standin::TKillGuard> Guard;
  };

  std::unique_ptr<THeld> StartHeld() {
    auto held = std::make_unique<THeld>();
    held->Run = std::make_unique<TStandInRun>(ToolArgs(held->Repeater.ServerPort()), Environment());
    held->Repeater.Program().WaitForLine("server-id ID:4711", 20000);
    held->X11vnc = standin::WaitForChild(held->Run->ProcessID(), 5000);
    held->Guard = std::make_unique<standin::TKillGuard>(held->X11vnc);
    return held;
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
  TStandInRun run(ToolArgs(2011), standin::StandInEnvironment("/usr/bin:/bin", display));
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
  pid_t x11vnc = standin::WaitForChild(run.ProcessID(), 5000);
  ASSERT_GT(x11vnc, 0);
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
// connected: no "Client Connected", and no disconnection either.
TEST_F(StandInX11vnc, ViewerLeavingInTheHandshakeIsNoConnection) {
  TRepeaterRun repeater;
  TStandInRun run(ToolArgs(repeater.ServerPort()), Environment());
  repeater.Program().WaitForLine("server-id ID:4711", 20000);
  {
    TFileDescriptor viewer = repeater.JoinAsViewer("4711");
    EXPECT_EQ(Receive(viewer.Get(), 12), "RFB 003.008\n");
    Send(viewer.Get(), "RFB 003.008\n");
    run.WaitForLine("Client Protocol Version 3.8", 10000);
  }
  EXPECT_EQ(ExitCode(run.WaitForExit(20000)), 1);
  ASSERT_FALSE(run.Lines().empty());
  EXPECT_EQ(run.Lines().back(), "OSXvnc-server: a viewer came through the repeater at 127.0.0.1:" +
                                    std::to_string(repeater.ServerPort()) +
                                    " but left before the handshake finished");
  EXPECT_FALSE(AnyHolds(run.Lines(), "disconnected"));
  EXPECT_FALSE(AnyHolds(run.Lines(), "Client Connected"));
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

TEST_F(StandInX11vnc, X11vncListensOnNoPort) {
  std::unique_ptr<THeld> held = StartHeld();
  std::unique_ptr<TStandInRun>& run = held->Run;
  const pid_t x11vnc = held->X11vnc;
  ASSERT_GT(x11vnc, 0);
  // x11vnc opens its listening sockets before it dials, so by now they
  // would be there.
  const std::vector<unsigned long> sockets = standin::SocketInodes(x11vnc);
  const std::vector<unsigned long> tcp = standin::TcpInodes(false);
  const std::vector<unsigned long> listening = standin::TcpInodes(true);
  // The connection to the repeater is found, so the reading works.
  EXPECT_TRUE(std::any_of(sockets.begin(), sockets.end(), [&](unsigned long inode) {
    return std::find(tcp.begin(), tcp.end(), inode) != tcp.end();
  }));
  for (unsigned long inode : sockets) {
    EXPECT_EQ(std::find(listening.begin(), listening.end(), inode), listening.end())
        << "x11vnc listens on the socket with inode " << inode;
  }
  // And the stand-in itself holds no socket at all.
  EXPECT_TRUE(standin::SocketInodes(run->ProcessID()).empty());
}

// What x11vnc holds of the system must go with it, killed or not: System V
// shared memory outlives a process that is killed before it removes it.
TEST_F(StandInX11vnc, X11vncHoldsNoSharedMemory) {
  std::unique_ptr<THeld> held = StartHeld();
  std::unique_ptr<TStandInRun>& run = held->Run;
  const pid_t x11vnc = held->X11vnc;
  ASSERT_GT(x11vnc, 0);
  // By the dial x11vnc has set up its reading of the screen.
  run->WaitForLine("screen setup finished", 10000);
  EXPECT_TRUE(standin::SharedMemoryOf(x11vnc).empty());
  run->Signal(SIGKILL);
  ASSERT_TRUE(standin::WaitGone(x11vnc, 10000));
  EXPECT_TRUE(standin::SharedMemoryOf(x11vnc).empty());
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
  pid_t x11vnc = standin::WaitForChild(standIn, 5000);
  ASSERT_GT(x11vnc, 0);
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
