// The built stand-in with a fake x11vnc found first in PATH: a shell script
// per behaviour that records how it was run, writes scripted lines or
// speaks RFB on its standard input and output (the viewer's connection,
// as x11vnc's -inetd has it). The test itself is the repeater: it accepts
// the stand-in's dial on 127.0.0.1 and, past the ID block, speaks as the
// viewer on that connection.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <ostream>
#include <sstream>

#include "ChildLaunch.h"
#include "Keeper.h"
#include "LogFilter.h"
#include "Net.h"
#include "ProcessTestSupport.h"
#include "ProgramRun.h"
#include "RfbClient.h"
#include "SessionTestSupport.h"
#include "StandInRun.h"

namespace {

using standin::TStandInRun;
using testsupport::TTempDir;
using TArgs = std::vector<std::string>;
using TClock = std::chrono::steady_clock;

TArgs ToolArgs(std::uint16_t port, const std::string& host = "127.0.0.1") {
  return {"-repeater",          "-connectHost", host, "-connectPort",
          std::to_string(port), "-maxDepth",    "8",  "-disableScreenSaver",
          "-desktop",           "ID:4711"};
}

const TArgs KToolArgs = ToolArgs(2011);

// x11vnc's side of an RFB 3.8 handshake with security None, as a shell
// function: it ends once ServerInit (1280x800, "ID:4711") has been written.
const std::string KRfbServe =
    "rfb_serve() {\n"
    "  printf 'RFB 003.008\\n'\n"
    "  dd bs=1 count=12 status=none of=/dev/null\n"
    "  printf '\\001\\001'\n"
    "  dd bs=1 count=1 status=none of=/dev/null\n"
    "  printf '\\000\\000\\000\\000'\n"
    "  dd bs=1 count=1 status=none of=/dev/null\n"
    "  printf '\\005\\000\\003\\040\\040\\030\\000\\001\\000\\377\\000\\377\\000\\377\\020\\010'\n"
    "  printf '\\000\\000\\000\\000\\000\\000\\000\\007ID:4711'\n"
    "}\n";

// A folder whose x11vnc is Script; it notes each run in the file "ran".
// The script finds its folder in $here.
class FakeX11vnc {
 public:
  explicit FakeX11vnc(const std::string& Script) {
    FDir.Write(
        "x11vnc",
        "#!/bin/sh\nhere=$(dirname \"$0\")\necho ran >> \"$here/ran\"\n" + KRfbServe + Script,
        0755);
  }
  // PATH for the stand-in: the fake first, then what the script needs.
  std::string Path() const { return FDir.Path() + ":/usr/bin:/bin"; }
  std::string File(const std::string& name) const { return FDir.File(name); }
  bool Ran() const { return testsupport::FileExists(FDir.File("ran")); }

 private:
  TTempDir FDir;
};

std::string Contents(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The repeater as the stand-in dials it: a listening socket of the test's
// own on 127.0.0.1, which takes the dial and the ID block.
class TFakeRepeater {
 public:
  TFakeRepeater() : FListener(ListenLoopback(0)) {}
  std::uint16_t Port() const { return LocalPort(FListener.Get()); }
  // The stand-in's connection once its ID block has come; past it, the
  // connection is the viewer's way to x11vnc.
  TFileDescriptor Accept() {
    TFileDescriptor connection = AcceptBefore(FListener.Get(), DeadlineIn(10000));
    std::string block(250, '\0');
    ReadExact(connection.Get(), block.data(), block.size(), DeadlineIn(10000), "ID block");
    Block = block;
    return connection;
  }
  std::string Block;

 private:
  TFileDescriptor FListener;
};

// A viewer finishes the handshake through Repeater and leaves once the
// stand-in has said so.
void ViewerComesAndGoes(TFakeRepeater& repeater, TStandInRun& run) {
  TRfbClient viewer(repeater.Accept(), 10000);
  EXPECT_EQ(viewer.Handshake().Name, "ID:4711");
  run.WaitForLine("Client Connected", 10000);
}

int ExitCode(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool NoToolText(const TArgs& lines) {
  return std::none_of(lines.begin(), lines.end(), HoldsToolText);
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
        // The argument's line feed stays inside the one line, and what
        // follows it cannot pass for the server's own "disconnected".
        TRefusal{"LineFeedInAnArgument", Added({"x\ndisconnected"}),
                 "OSXvnc-server: unknown option \"x\\nDisconnected\""},
        TRefusal{"ControlCharacters", Replaced("-desktop", "ID:1\r\x1b"),
                 "OSXvnc-server: -desktop \"ID:1\\r\\x1b\" is not ID: followed by 1 to 4 digits"},
        TRefusal{"NoOptions", {}, "OSXvnc-server: -repeater is missing"}),
    [](const testing::TestParamInfo<TRefusal>& param) { return std::string(param.param.Name); });

// A refusal written into a pipe whose reader has gone is still status 2,
// not death by SIGPIPE.
TEST(StandInFake, RefusalIntoAClosedPipeIsStillStatusTwo) {
  TPipe pipe;
  ASSERT_TRUE(MakePipe(pipe));
  pipe.ReadEnd.Close();
  const pid_t pid = LaunchProgram({standin::StandInPath(), "-bogus"}, {"PATH=/usr/bin:/bin"}, -1,
                                  pipe.WriteEnd.Get());
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(ExitCode(status), 2);
}

TEST(StandInFake, RunsX11vncDirectlyWithItsArgumentsOnceTheRepeaterAnswered) {
  FakeX11vnc fake("printf '%s\\n' \"$@\" > \"$here/args\"\n");
  TFakeRepeater repeater;
  // The options in another order than the tool's.
  TStandInRun run(
      {"-desktop", "ID:0613", "-disableScreenSaver", "-connectPort",
       std::to_string(repeater.Port()), "-connectHost", "127.0.0.1", "-repeater", "-maxDepth", "8"},
      standin::StandInEnvironment(fake.Path(), ":5"));
  TFileDescriptor connection = repeater.Accept();
  EXPECT_EQ(repeater.Block, "ID:0613" + std::string(243, '\0'));
  run.WaitForExit(10000);
  EXPECT_EQ(Contents(fake.File("args")),
            "-norc\n-display\n:5\n-inetd\n-rfbport\n0\n-rfbportv6\n0\n-no6\n-nopw\n-once\n"
            "-noremote\n-nocmds\n-nodpms\n-desktop\nID:0613\n");
}

// x11vnc's standard input and output are the viewer's connection, no
// terminal; its standard error is the log.
TEST(StandInFake, X11vncsStandardInputAndOutputAreTheViewersConnection) {
  FakeX11vnc fake(
      "if [ -t 0 ]; then echo terminal; else echo no terminal; fi > \"$here/stdin\"\n"
      "printf 'from x11vnc'\n"
      "dd bs=1 count=11 status=none >> \"$here/stdin\"\n"
      "echo on standard error >&2\n");
  TFakeRepeater repeater;
  TStandInRun run(ToolArgs(repeater.Port()), standin::StandInEnvironment(fake.Path(), ":0"));
  TFileDescriptor viewer = repeater.Accept();
  std::string got(11, '\0');
  ReadExact(viewer.Get(), got.data(), got.size(), DeadlineIn(10000), "x11vnc's bytes");
  EXPECT_EQ(got, "from x11vnc");
  WriteAll(viewer.Get(), "from viewer", 11, DeadlineIn(10000), "viewer's bytes");
  run.WaitForExit(10000);
  EXPECT_EQ(Contents(fake.File("stdin")), "no terminal\nfrom viewer");
  EXPECT_NE(std::find(run.Lines().begin(), run.Lines().end(), "on standard error"),
            run.Lines().end());
}

// x11vnc's own lines with either text pass through changed; only the
// stand-in's two marks hold them, each once, "Client Connected" once the
// handshake has passed and "Client disconnected" last.
TEST(StandInFake, OnlyTheStandInsOwnLinesHoldTheToolsTexts) {
  FakeX11vnc fake(
      "echo 'x11vnc: client disconnected from 127.0.0.1' >&2\n"
      "echo 'Client Connected, says x11vnc' >&2\n"
      "rfb_serve\n"
      "cat > /dev/null\n"
      "echo 'x11vnc: client disconnected from 127.0.0.1' >&2\n"
      "printf 'an unfinished line, disconnected' >&2\n");
  TFakeRepeater repeater;
  TStandInRun run(ToolArgs(repeater.Port()), standin::StandInEnvironment(fake.Path(), ":0"));
  ViewerComesAndGoes(repeater, run);
  EXPECT_EQ(ExitCode(run.WaitForExit(10000)), 0);
  TArgs lines = run.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Client disconnected");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Client Connected"), 1);
  lines.erase(std::remove(lines.begin(), lines.end(), "Client Connected"), lines.end());
  lines.pop_back();
  std::sort(lines.begin(), lines.end());
  const TArgs expected = {"Client connected, says x11vnc", "an unfinished line, Disconnected",
                          "x11vnc: client Disconnected from 127.0.0.1",
                          "x11vnc: client Disconnected from 127.0.0.1"};
  EXPECT_EQ(lines, expected);
}

struct TViewerEnd {
  const char* Name;
  // What the viewer does on the connection before it closes it: the
  // number of handshake steps it takes (0: none at all).
  int Steps;
  bool RepeaterCloses;  // the repeater drops the server before any viewer
  const char* Line;
  int ExitStatus;
};

void PrintTo(const TViewerEnd& c, std::ostream* out) {
  *out << c.Name;
}

class StandInViewerEnds : public testing::TestWithParam<TViewerEnd> {};

// However the viewer's connection ends, one closing line, and it holds
// "disconnected" exactly when a viewer had come.
TEST_P(StandInViewerEnds, OneClosingLine) {
  const TViewerEnd& c = GetParam();
  FakeX11vnc fake("rfb_serve\ncat > /dev/null\n");
  TFakeRepeater repeater;
  TStandInRun run(ToolArgs(repeater.Port()), standin::StandInEnvironment(fake.Path(), ":0"));
  {
    TFileDescriptor viewer = repeater.Accept();
    if (c.Steps >= 1) {
      std::string version(12, '\0');
      ReadExact(viewer.Get(), version.data(), 12, DeadlineIn(10000), "version");
      WriteAll(viewer.Get(), version.data(), 12, DeadlineIn(10000), "version");
    }
    if (c.Steps >= 2) {
      std::string types(2, '\0');
      ReadExact(viewer.Get(), types.data(), 2, DeadlineIn(10000), "types");
      WriteAll(viewer.Get(), "\x01", 1, DeadlineIn(10000), "type");
    }
    if (c.RepeaterCloses) {
      // Nothing of the server's may reach anyone.
      ::shutdown(viewer.Get(), SHUT_RDWR);
    }
  }
  EXPECT_EQ(ExitCode(run.WaitForExit(10000)), c.ExitStatus);
  ASSERT_FALSE(run.Lines().empty());
  std::string line = c.Line;
  if (std::size_t at = line.find("PORT"); at != std::string::npos) {
    line.replace(at, 4, std::to_string(repeater.Port()));
  }
  ASSERT_FALSE(run.Lines().empty()) << "the stand-in wrote nothing";
  EXPECT_EQ(run.Lines().back(), line);
  const TArgs& lines = run.Lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return HoldsToolText(l); }),
            std::string(c.Line).find("disconnected") != std::string::npos ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StandInViewerEnds,
    testing::Values(
        TViewerEnd{"RepeaterDropsTheServerUnpaired", 0, true,
                   "OSXvnc-server: the repeater at 127.0.0.1:PORT closed the connection before a "
                   "viewer came",
                   1},
        TViewerEnd{"ViewerLeavesAfterItsVersion", 1, false,
                   "Client disconnected during the handshake", 0},
        TViewerEnd{"ViewerLeavesAfterChoosingSecurity", 2, false,
                   "Client disconnected during the handshake", 0}),
    [](const testing::TestParamInfo<TViewerEnd>& param) { return std::string(param.param.Name); });

TEST(StandInFake, RepeaterUnreachableStartsNoX11vnc) {
  FakeX11vnc fake("exec sleep 30\n");
  std::uint16_t port = 0;
  {
    TFileDescriptor listener = ListenLoopback(0);
    port = LocalPort(listener.Get());
  }  // closed: nobody listens there now
  TStandInRun run(ToolArgs(port), standin::StandInEnvironment(fake.Path(), ":0"));
  EXPECT_EQ(ExitCode(run.WaitForExit(10000)), 1);
  EXPECT_EQ(run.Lines(),
            TArgs{"OSXvnc-server: cannot reach the repeater at 127.0.0.1:" + std::to_string(port)});
  EXPECT_FALSE(fake.Ran());
}

TEST(StandInFake, NoDisplayNothingStarted) {
  FakeX11vnc fake("exec sleep 30\n");
  TStandInRun run(KToolArgs, standin::StandInEnvironment(fake.Path(), ""));
  EXPECT_EQ(ExitCode(run.WaitForExit(10000)), 1);
  EXPECT_EQ(run.Lines(),
            TArgs{"OSXvnc-server: DISPLAY is not set: there is no X display to share"});
  EXPECT_FALSE(fake.Ran());
}

// A display name holding the tool's texts or a line feed does not make a
// line the tool would act on.
TEST(StandInFake, TheDisplayNameInTheStandInsLinesIsNeutral) {
  FakeX11vnc fake("echo 'XOpenDisplay(\"x\") failed.' >&2\nexit 1\n");
  TFakeRepeater repeater;
  TStandInRun run(ToolArgs(repeater.Port()),
                  standin::StandInEnvironment(fake.Path(), ":0\ndisconnected"));
  TFileDescriptor connection = repeater.Accept();
  EXPECT_EQ(ExitCode(run.WaitForExit(10000)), 1);
  ASSERT_FALSE(run.Lines().empty());
  EXPECT_EQ(run.Lines().back(), "OSXvnc-server: cannot open the X display :0\\nDisconnected");
  EXPECT_TRUE(NoToolText(run.Lines()));
}

TEST(StandInFake, NoX11vncInstalled) {
  TTempDir empty;
  // A runnable x11vnc in the current directory does not count.
  empty.Write("x11vnc", "#!/bin/sh\n", 0755);
  TStandInRun run(KToolArgs, standin::StandInEnvironment(".:" + empty.Path() + "/none", ":0"));
  EXPECT_EQ(ExitCode(run.WaitForExit(10000)), 1);
  EXPECT_EQ(run.Lines(), TArgs{"OSXvnc-server: x11vnc is not installed (no x11vnc in PATH)"});
}

// A system out of System V shared memory: x11vnc gives up before it speaks
// RFB, and runs again without shared memory on the same connection.
TEST(StandInFake, NoSharedMemoryRunsX11vncAgainWithoutIt) {
  FakeX11vnc fake(
      "printf '%s ' \"$@\" >> \"$here/args\"; echo >> \"$here/args\"\n"
      "case \" $* \" in *' -noshm '*) ;; *)\n"
      "  echo 'shmget(fullscreen) failed.' >&2\n"
      "  echo 'shmget: No space left on device' >&2\n"
      "  exit 1;;\n"
      "esac\n"
      "rfb_serve\ncat > /dev/null\n");
  TFakeRepeater repeater;
  TStandInRun run(ToolArgs(repeater.Port()), standin::StandInEnvironment(fake.Path(), ":0"));
  ViewerComesAndGoes(repeater, run);
  EXPECT_EQ(ExitCode(run.WaitForExit(10000)), 0);
  std::istringstream runs(Contents(fake.File("args")));
  std::string first;
  std::string second;
  std::getline(runs, first);
  std::getline(runs, second);
  EXPECT_EQ(first.find("-noshm"), std::string::npos) << first;
  EXPECT_NE(second.find("-noshm"), std::string::npos) << second;
  ASSERT_FALSE(run.Lines().empty()) << "the stand-in wrote nothing";
  EXPECT_EQ(run.Lines().back(), "Client disconnected");
}

// A viewer that has come but stays silent is dropped at the handshake's
// deadline, with a line that lets the tool wait for the next viewer.
TEST(StandInFake, SilentViewerDroppedAtTheHandshakeDeadline) {
  FakeX11vnc fake("rfb_serve\ncat > /dev/null\n");
  TFakeRepeater repeater;
  TStandInRun run(ToolArgs(repeater.Port()), standin::StandInEnvironment(fake.Path(), ":0"));
  TFileDescriptor viewer = repeater.Accept();
  std::string version(12, '\0');
  ReadExact(viewer.Get(), version.data(), 12, DeadlineIn(10000), "version");
  WriteAll(viewer.Get(), version.data(), 12, DeadlineIn(10000), "version");
  const TClock::time_point start = TClock::now();
  // The viewer says nothing more; its connection is closed for it.
  EXPECT_TRUE(ClosedWithin(viewer.Get(), 60000));
  const auto waited =
      std::chrono::duration_cast<std::chrono::seconds>(TClock::now() - start).count();
  std::cout << "figure silent viewer dropped after " << waited << " s" << std::endl;
  EXPECT_GE(waited, 25);
  EXPECT_EQ(ExitCode(run.WaitForExit(10000)), 0);
  ASSERT_FALSE(run.Lines().empty()) << "the stand-in wrote nothing";
  EXPECT_EQ(run.Lines().back(), "Client disconnected: no handshake within 30 s");
}

// A reader that stops reading never makes the stand-in deaf: a signal
// still ends x11vnc while x11vnc floods the log into a full pipe, and once
// the reader reads again it learns how much was dropped and why it ended.
TEST(StandInFake, AReaderThatDoesNotReadStillLetsASignalEndIt) {
  FakeX11vnc fake("exec yes 'x11vnc floods its log' >&2\n");
  TFakeRepeater repeater;
  TStandInRun run(ToolArgs(repeater.Port()), standin::StandInEnvironment(fake.Path(), ":0"));
  TFileDescriptor connection = repeater.Accept();
  const pid_t x11vnc = standin::WaitForX11vnc(run.ProcessID(), 5000).X11vnc;
  ASSERT_GT(x11vnc, 0);
  standin::TKillGuard guard(x11vnc);
  // The pipe to the test fills up: nobody reads for a while.
  ::usleep(1000 * 1000);
  run.Signal(SIGTERM);
  // Still not reading: the stand-in acts on the signal all the same.
  EXPECT_TRUE(standin::WaitGone(x11vnc, 10000))
      << "x11vnc still runs 10 s after the stand-in's SIGTERM with the log unread";
  EXPECT_EQ(ExitCode(run.WaitForExit(10000)), 128 + SIGTERM);
  const TArgs& lines = run.Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(), "OSXvnc-server: stopped by signal 15");
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("OSXvnc-server: ") &&
           line.ends_with(" lines of x11vnc's log were dropped while the log was not read");
  }));
}

// The stand-in run through Wrapper (a program and its arguments that run
// the rest of the command line): its exit status and its lines.
struct TWrapped {
  int Status = -1;
  std::string Text;
};

TWrapped RunWrapped(TArgs wrapper, const TArgs& arguments, const TArgs& environment) {
  TPipe error;
  EXPECT_TRUE(MakePipe(error));
  wrapper.push_back(standin::StandInPath());
  wrapper.insert(wrapper.end(), arguments.begin(), arguments.end());
  const pid_t pid = LaunchProgram(wrapper, environment, -1, error.WriteEnd.Get());
  error.WriteEnd.Close();
  TWrapped result;
  char chunk[4096];
  for (ssize_t n; (n = ::read(error.ReadEnd.Get(), chunk, sizeof chunk)) > 0;) {
    result.Text.append(chunk, static_cast<std::size_t>(n));
  }
  while (::waitpid(pid, &result.Status, 0) < 0 && errno == EINTR) {
  }
  return result;
}

bool CanUnshare(const std::string& flags) {
  return RunWrapped({"/usr/bin/unshare", flags, "/bin/true"}, {}, {}).Status == 0;
}

// A repeater host whose name holds the tool's text: the stand-in's line
// about it must not make the tool stop and restart in a loop. Looked up in
// a network of its own, so that the name never leaves this machine.
TEST(StandInFake, AHostNamedDisconnectedGivesNoLineTheToolActsOn) {
  if (!CanUnshare("-n")) {
    GTEST_SKIP() << "no network namespace of the test's own can be made here";
  }
  FakeX11vnc fake("exec sleep 30\n");
  TWrapped run = RunWrapped({"/usr/bin/unshare", "-n"}, ToolArgs(2011, "disconnected.test"),
                            standin::StandInEnvironment(fake.Path(), ":0"));
  EXPECT_EQ(ExitCode(run.Status), 1);
  EXPECT_EQ(run.Text, "OSXvnc-server: cannot reach the repeater at Disconnected.test:2011\n");
  EXPECT_FALSE(fake.Ran());
}

// A tool that is the first process of its container (its ID is 1) is a
// live parent like any other.
TEST(StandInFake, StartedByProcessOneItRuns) {
  if (!CanUnshare("-pf")) {
    GTEST_SKIP() << "no process namespace of the test's own can be made here";
  }
  FakeX11vnc fake("exec sleep 30\n");
  std::uint16_t port = 0;
  {
    TFileDescriptor listener = ListenLoopback(0);
    port = LocalPort(listener.Get());
  }  // closed again: the stand-in gets as far as the dial
  // The shell stays process 1 (the stand-in is not its last command), and
  // the stand-in is its child.
  TWrapped run = RunWrapped(
      {"/usr/bin/unshare", "-pf", "--kill-child", "/bin/sh", "-c", "\"$@\"; exit $?", "sh"},
      ToolArgs(port), standin::StandInEnvironment(fake.Path(), ":0"));
  EXPECT_EQ(ExitCode(run.Status), 1);
  EXPECT_EQ(run.Text,
            "OSXvnc-server: cannot reach the repeater at 127.0.0.1:" + std::to_string(port) + "\n");
}

// Under nohup the stand-in keeps SIGHUP ignored, as it was given, and
// still ends on SIGTERM.
TEST(StandInFake, ASignalIgnoredWhenStartedStaysIgnored) {
  FakeX11vnc fake("exec sleep 30\n");
  TFakeRepeater repeater;
  TArgs argv = {"/bin/sh", "-c", "trap '' HUP; exec \"$@\"", "sh", standin::StandInPath()};
  for (const std::string& arg : ToolArgs(repeater.Port())) {
    argv.push_back(arg);
  }
  const pid_t pid = LaunchProgram(argv, standin::StandInEnvironment(fake.Path(), ":0"), -1, -1);
  // The dial comes after the signals are set up.
  TFileDescriptor connection = repeater.Accept();
  ::kill(pid, SIGHUP);
  EXPECT_FALSE(ClosedWithin(connection.Get(), 500)) << "SIGHUP ended the stand-in under nohup";
  ::kill(pid, SIGTERM);
  EXPECT_TRUE(ClosedWithin(connection.Get(), 10000));
  const int status = standin::CollectWithin(pid, 10000);
  EXPECT_EQ(ExitCode(status), 128 + SIGTERM);
}

// A stand-in whose fake x11vnc (Prelude first, then Hold) has been started
// on the viewer's connection and then waits; the keeper's and the fake's
// process IDs, killed on the way out.
struct THeldFake {
  explicit THeldFake(const std::string& Prelude, const std::string& Hold = "exec sleep 30\n")
      : Fake(Prelude + "echo 'x11vnc waits' >&2\n" + Hold),
        Run(ToolArgs(Repeater.Port()), standin::StandInEnvironment(Fake.Path(), ":0")) {
    Connection = Repeater.Accept();
    Run.WaitForLine("x11vnc waits", 10000);
    const standin::TX11vncProcesses found = standin::WaitForX11vnc(Run.ProcessID(), 5000);
    Keeper = found.Keeper;
    X11vnc = found.X11vnc;
    KeeperGuard = std::make_unique<standin::TKillGuard>(Keeper);
    Guard = std::make_unique<standin::TKillGuard>(X11vnc);
  }

  FakeX11vnc Fake;
  TFakeRepeater Repeater;
  TStandInRun Run;
  TFileDescriptor Connection;
  pid_t Keeper = -1;
  pid_t X11vnc = -1;
  std::unique_ptr<standin::TKillGuard> KeeperGuard;
  std::unique_ptr<standin::TKillGuard> Guard;
};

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
  ASSERT_FALSE(run.Lines().empty()) << "the stand-in wrote nothing";
  EXPECT_EQ(run.Lines().back(), "OSXvnc-server: stopped by signal 15");
}

struct TStopSignal {
  int Signal;
};

void PrintTo(const TStopSignal& c, std::ostream* out) {
  *out << strsignal(c.Signal);
}

class StandInStops : public testing::TestWithParam<TStopSignal> {};

// A stop ends x11vnc and the stand-in, and the viewer's connection at once.
TEST_P(StandInStops, EndsX11vncTheConnectionAndItself) {
  THeldFake held("");
  TStandInRun& run = held.Run;
  const pid_t x11vnc = held.X11vnc;
  ASSERT_GT(x11vnc, 0);
  run.Signal(GetParam().Signal);
  EXPECT_TRUE(ClosedWithin(held.Connection.Get(), 10000));
  const int status = run.WaitForExit(10000);
  EXPECT_TRUE(standin::Gone(x11vnc));
  EXPECT_EQ(ExitCode(status), 128 + GetParam().Signal);
  ASSERT_FALSE(run.Lines().empty()) << "the stand-in wrote nothing";
  EXPECT_EQ(run.Lines().back(),
            "OSXvnc-server: stopped by signal " + std::to_string(GetParam().Signal));
}

INSTANTIATE_TEST_SUITE_P(Signals, StandInStops,
                         testing::Values(TStopSignal{SIGTERM}, TStopSignal{SIGINT},
                                         TStopSignal{SIGHUP}));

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
