/*
 * Tests TProcess through its public calls: each test sets a command line and options, calls
 * Execute, then reads the pipes the object exposes and waits for the child to end. Most commands
 * run a helper program built by HelperCommand, whose arguments name the steps the child takes, so
 * the expected text shows what the child saw. The ProcessTest fixture owns one TProcess and kills
 * and reaps any child still running at teardown. Parameterized suites cover programs that are
 * found but cannot run and command lines that make Execute raise. Forked runs cover closed
 * standard streams and inherited signal dispositions without disturbing the test process.
 */
#include "Process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "InheritedSignals.h"
#include "ProcessTestSupport.h"

namespace {

using testsupport::HelperCommand;
using testsupport::TTempDir;

// Reads in 4096-byte chunks and stops only when Read returns 0, so the result is everything the
// stream delivers up to its end.
std::string ReadAll(TInputPipeStream& stream) {
  std::string all;
  char buffer[4096];
  while (std::size_t n = stream.Read(buffer, sizeof buffer)) {
    all.append(buffer, n);
  }
  return all;
}

// Keeps only pieces that end in a NUL, so bytes after the last NUL are dropped: "a\0b\0c" gives
// {"a", "b"}, and two NULs in a row give an empty piece.
std::vector<std::string> SplitAtNul(const std::string& text) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : text) {
    if (c == '\0') {
      parts.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  return parts;
}

// A TProcess owned by the test, run with pipes.
class ProcessTest : public testing::Test {
 protected:
  // Every call reuses the one fixture-owned TProcess; the default of poUsePipes alone gives the
  // child three separate pipes.
  void Run(const std::string& commandLine, TProcessOptions options = {poUsePipes}) {
    FProcess.SetCommandLine(commandLine);
    FProcess.SetOptions(options);
    FProcess.Execute();
  }
  // Runs even when an assertion ended the test early; a child still running is killed with
  // SIGKILL, which cannot be ignored, and then reaped, so nothing reaches the next test.
  void TearDown() override {
    if (FProcess.Running()) {
      ::kill(FProcess.ProcessID(), SIGKILL);
      FProcess.WaitOnExit();
    }
  }
  // Built with no owner component, so the fixture member alone decides its lifetime.
  TProcess FProcess{nullptr};
};

// cat copies standard input after writing O, so "Oinput" shows that the written bytes reached the
// child and that CloseInput gave it end of input.
TEST_F(ProcessTest, EachStreamHasAPipeOfItsOwn) {
  Run(HelperCommand("out O err E cat"));
  ASSERT_NE(FProcess.Input(), nullptr);
  FProcess.Input()->Write("input");
  FProcess.CloseInput();
  EXPECT_EQ(FProcess.Input(), nullptr);
  EXPECT_EQ(ReadAll(*FProcess.Output()), "Oinput");
  EXPECT_EQ(ReadAll(*FProcess.Stderr()), "E");
  EXPECT_TRUE(FProcess.WaitOnExit());
  EXPECT_EQ(FProcess.ExitCode(), 0);
  EXPECT_FALSE(FProcess.Running());
}

// With poStderrToOutPut there is no Stderr stream, and both writes arrive in order on Output: O
// then E gives "OE".
TEST_F(ProcessTest, StderrToOutputSharesTheOutputPipe) {
  Run(HelperCommand("out O err E"), {poUsePipes, poStderrToOutPut});
  EXPECT_EQ(FProcess.Stderr(), nullptr);
  EXPECT_EQ(ReadAll(*FProcess.Output()), "OE");
}

// An empty option set creates no pipes at all, yet the exit code 4 still comes back through
// WaitOnExit.
TEST_F(ProcessTest, WithoutPipesTheChildKeepsTheParentsStreams) {
  Run(HelperCommand("exit 4"), {});
  EXPECT_EQ(FProcess.Input(), nullptr);
  EXPECT_EQ(FProcess.Output(), nullptr);
  EXPECT_EQ(FProcess.Stderr(), nullptr);
  FProcess.WaitOnExit();
  EXPECT_EQ(FProcess.ExitCode(), 4);
}

// poWaitOnExit makes Execute itself wait, so right after Run the child has been collected and its
// code 3 is known without calling WaitOnExit.
TEST_F(ProcessTest, WaitOnExitOptionReturnsOnceTheChildHasEnded) {
  Run(HelperCommand("exit 3"), {poUsePipes, poWaitOnExit});
  EXPECT_FALSE(FProcess.Running());
  EXPECT_EQ(FProcess.ExitCode(), 3);
}

// The marker file is the proof of running: it must be absent while the child is held stopped and
// present once Resume lets touch run.
TEST_F(ProcessTest, RunSuspendedHoldsTheChildUntilResumed) {
  TTempDir dir;
  const std::string marker = dir.File("ran");
  Run(HelperCommand("touch " + marker), {poUsePipes, poRunSuspended});
  const std::string stat = "/proc/" + std::to_string(FProcess.ProcessID()) + "/stat";
  // The state letter in /proc/<pid>/stat comes two characters after the last ')', which closes the
  // command name, so rfind still works when the name itself holds a ')'; 'T' means stopped, and
  // '?' covers a file that is unreadable or too short.
  auto state = [&] {
    std::ifstream in(stat);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
  };
  ASSERT_TRUE(testsupport::WaitUntil([&] { return state() == 'T'; }));
  EXPECT_FALSE(testsupport::FileExists(marker));
  EXPECT_TRUE(FProcess.Resume());
  FProcess.WaitOnExit();
  EXPECT_EQ(FProcess.ExitCode(), 0);
  EXPECT_TRUE(testsupport::FileExists(marker));
}

// argv[0] is the helper path as it was found, followed by "argv", so the argument vector holds the
// whole command line and nothing else.
TEST_F(ProcessTest, TheArgumentsAreTheWholeArgumentVector) {
  Run(HelperCommand("argv"));
  EXPECT_EQ(SplitAtNul(ReadAll(*FProcess.Output())),
            (std::vector<std::string>{testsupport::ChildHelper(), "argv"}));
}

// The path has blanks in both the folder name and the file name and leads through a symlink, so
// only the double quotes keep it one word.
TEST_F(ProcessTest, QuotedProgramPathWithBlanksAndItsArguments) {
  TTempDir dir;
  const std::string folder = dir.File("with blanks");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  const std::string program = folder + "/child helper";
  ASSERT_EQ(::symlink(testsupport::ChildHelper().c_str(), program.c_str()), 0);
  // Each err prints its one argument: the output shows how the line split.
  Run("\"" + program + "\" err 'one two' err \"\\n\"\n err three");
  // 'one two' stays one argument, the err given the escaped \n puts the line feed between the two
  // outputs, and the real line feed in the command line separates words just as a blank does.
  EXPECT_EQ(ReadAll(*FProcess.Stderr()), "one two\nthree");
  FProcess.WaitOnExit();
  EXPECT_EQ(FProcess.ExitCode(), 0);
}

// The environment variable and the working directory are changed only around Run, so the child can
// have seen them only by inheriting them at Execute.
TEST_F(ProcessTest, TheChildKeepsTheEnvironmentAndWorkingDirectory) {
  TTempDir dir;
  char previous[4096];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(::setenv("ZUDIDO_PROBE", "a value", 1), 0);
  ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
  Run(HelperCommand("env ZUDIDO_PROBE cwd"));
  ASSERT_EQ(::chdir(previous), 0);
  ::unsetenv("ZUDIDO_PROBE");
  char resolved[4096];
  // The expected directory goes through realpath because the child reports it with symlinks
  // resolved.
  ASSERT_NE(::realpath(dir.Path().c_str(), resolved), nullptr);
  EXPECT_EQ(ReadAll(*FProcess.Stderr()), "a value\n" + std::string(resolved) + "\n");
}

TEST_F(ProcessTest, ThePathIsSearchedWhenNoFileOfThatNameExists) {
  TTempDir dir;
  ASSERT_EQ(::mkdir(dir.File("first").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(dir.File("second").c_str(), 0755), 0);
  ASSERT_EQ(::symlink(testsupport::ChildHelper().c_str(), dir.File("second/zudido-helper").c_str()),
            0);
  // getenv returns null when PATH is unset; in that case the later restore sets it to an empty
  // value rather than unsetting it.
  const char* saved = std::getenv("PATH");
  const std::string savedPath = saved != nullptr ? saved : "";
  const std::string path = dir.File("first") + ":" + dir.File("second");
  ASSERT_EQ(::setenv("PATH", path.c_str(), 1), 0);
  Run("zudido-helper exit 5");
  FProcess.WaitOnExit();
  EXPECT_EQ(FProcess.ExitCode(), 5);

  // Only existence counts: a file in an earlier directory that cannot be
  // run is still the one taken.
  dir.Write("first/zudido-helper", "", 0644);
  Run("zudido-helper exit 5");
  FProcess.WaitOnExit();
  ::setenv("PATH", savedPath.c_str(), 1);
  // PATH is restored before this check so that a failure cannot leave the altered search path for
  // later tests; 127 is the same code the UnrunnableProgram cases expect for a file that is found
  // but cannot be run.
  EXPECT_EQ(FProcess.ExitCode(), 127);
}

// A program that is found but cannot be run: the child exits 127 and
// Execute reports nothing. A shell would run the file without "#!" and
// create the marker; execve must not.
struct TUnrunnable {
  const char* Name;
  // Text of the program file; its first MARKER is replaced by the marker path before the file is
  // written.
  std::string Content;
  // Permission bits given to Write; 0644 leaves the file without execute permission.
  unsigned Mode;
  // When true, a directory is made at the program path, and Content and Mode are unused.
  bool Directory;
};

// Lets gtest print each case by its name instead of dumping the bytes of the struct.
void PrintTo(const TUnrunnable& c, std::ostream* os) {
  *os << c.Name;
}

class UnrunnableProgram : public ProcessTest, public testing::WithParamInterface<TUnrunnable> {};

// The child is still created, with a positive ID and a Stderr pipe, because the file exists; exec
// fails inside the child, which exits 127, so the marker is never made.
TEST_P(UnrunnableProgram, ChildEndsWith127) {
  TTempDir dir;
  const std::string marker = dir.File("marker");
  const std::string program = dir.File("program");
  if (GetParam().Directory) {
    ASSERT_EQ(::mkdir(program.c_str(), 0755), 0);
  } else {
    std::string content = GetParam().Content;
    std::size_t at = content.find("MARKER");
    if (at != std::string::npos) {
      // Replaces only the first MARKER, 6 being its length; each case has at most one.
      content.replace(at, 6, marker);
    }
    dir.Write("program", content, GetParam().Mode);
  }
  // ASSERT_NO_THROW shows that Execute reports nothing for these files, even though none of them
  // can run.
  ASSERT_NO_THROW(Run("\"" + program + "\""));
  EXPECT_GT(FProcess.ProcessID(), 0);
  EXPECT_NE(FProcess.Stderr(), nullptr);
  FProcess.WaitOnExit();
  EXPECT_EQ(FProcess.ExitCode(), 127);
  EXPECT_FALSE(testsupport::FileExists(marker));
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnrunnableProgram,
    testing::Values(TUnrunnable{"NotExecutable", "#!/bin/sh\ntouch MARKER\n", 0644, false},
                    TUnrunnable{"NoInterpreterLine", "touch MARKER\n", 0755, false},
                    TUnrunnable{"MissingInterpreter", "#!/nonexistent/zudido-sh\ntouch MARKER\n",
                                0755, false},
                    TUnrunnable{"Directory", "", 0, true}),
    [](const testing::TestParamInfo<TUnrunnable>& param) { return std::string(param.param.Name); });

// A command line that Execute must refuse, together with the exact message its EProcess carries.
struct TFailure {
  const char* Name;
  std::string CommandLine;
  std::string Message;
};

void PrintTo(const TFailure& c, std::ostream* os) {
  *os << c.Name;
}

class ExecuteFailure : public ProcessTest, public testing::WithParamInterface<TFailure> {};

// Descriptors are listed before and after the failed Run, so a pipe opened before the failure and
// left open would show up, and NoChildLeft rules out an unreaped fork.
TEST_P(ExecuteFailure, RaisesAndLeavesNothingBehind) {
  const std::vector<int> before = testsupport::OpenDescriptors();
  try {
    Run(GetParam().CommandLine);
    FAIL() << "Execute did not raise";
  } catch (const EProcess& e) {
    EXPECT_EQ(e.Message(), GetParam().Message);
  }
  EXPECT_EQ(testsupport::OpenDescriptors(), before);
  EXPECT_TRUE(testsupport::NoChildLeft());
  EXPECT_EQ(FProcess.Input(), nullptr);
  EXPECT_EQ(FProcess.Stderr(), nullptr);
  EXPECT_FALSE(FProcess.Running());
}

// Blanks, line feeds and empty quoted words leave no program name and give the empty-command
// message; a name that cannot be found gives the not-found message, with the name in quotes as it
// stood after unquoting.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExecuteFailure,
    testing::Values(TFailure{"Empty", "", "Cannot execute empty command-line"},
                    TFailure{"OnlySeparators", "  \n ", "Cannot execute empty command-line"},
                    TFailure{"OnlyEmptyQuotes", "\"\" ''", "Cannot execute empty command-line"},
                    TFailure{"Missing", "zudido-no-such-program -x",
                             "Executable not found: \"zudido-no-such-program\""},
                    TFailure{"MissingQuotedPath", "\"/nonexistent dir/prog\" a",
                             "Executable not found: \"/nonexistent dir/prog\""}),
    [](const testing::TestParamInfo<TFailure>& param) { return std::string(param.param.Name); });

TEST_F(ProcessTest, TheChildGetsExactlyItsThreePipes) {
  // A descriptor opened without close-on-exec and the pipes of another
  // running child must not reach the new child.
  int stray = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(stray, 0);
  TProcess other(nullptr);
  other.SetCommandLine(HelperCommand("hang"));
  other.SetOptions({poUsePipes});
  other.Execute();

  Run(HelperCommand("fds"));
  // Only 0, 1 and 2 are reported, each of them a pipe, so neither the stray descriptor nor the
  // other child's pipes reached this child.
  EXPECT_EQ(ReadAll(*FProcess.Stderr()), "0 pipe\n1 pipe\n2 pipe\n");

  other.Terminate(0);
  other.WaitOnExit();
  ::close(stray);
}

TEST_F(ProcessTest, StandardStreamsAreRightWhenTheParentHadThemClosed) {
  // With 0, 1 and 2 closed the pipes themselves get those numbers, so the
  // child's rearranging must not overwrite or lose one of them.
  auto result = testsupport::RunForked([]() -> std::string {
    ::close(0);
    ::close(1);
    ::close(2);
    TProcess process(nullptr);
    process.SetCommandLine(HelperCommand("fds out O err E cat"));
    process.SetOptions({poUsePipes});
    process.Execute();
    process.Input()->Write("I");
    process.CloseInput();
    std::string out = ReadAll(*process.Output());
    std::string err = ReadAll(*process.Stderr());
    process.WaitOnExit();
    if (out != "OI" || err != "0 pipe\n1 pipe\n2 pipe\nE") {
      return "out=\"" + out + "\" err=\"" + err + "\"";
    }
    return "";
  });
  EXPECT_EQ(result.Kind, testsupport::TForkedResult::Passed) << result.Message;
}

// SIGUSR1 is ignored and SIGUSR2 blocked in the parent only around Run; both mask fields the
// helper prints must be all zeros, so neither the ignore nor the block reached the child.
TEST_F(ProcessTest, TheChildStartsWithDefaultSignalsAndAnEmptyMask) {
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGUSR1, &ignore, &previous);
  sigset_t block;
  sigset_t mask;
  ::sigemptyset(&block);
  ::sigaddset(&block, SIGUSR2);
  ::sigprocmask(SIG_BLOCK, &block, &mask);
  Run(HelperCommand("sigstate"));
  ::sigprocmask(SIG_SETMASK, &mask, nullptr);
  ::sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_EQ(ReadAll(*FProcess.Stderr()), "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

// Does nothing, so a signal bound to it is caught rather than ignored; a caught signal goes back
// to its default across exec, unlike an ignored one.
extern "C" void IgnoreTheSignal(int /*signal*/) {}

// The signals a program was started with ignored (under nohup, as a
// script's background job) are those ignored when main takes note first
// thing; the forked test process stands for such a program here.
TEST(InheritedSignals, StayIgnoredInTheChildWhileWhatTheProgramSetIsReset) {
  // Runs in a forked process so that the dispositions set here stay out of the test process.
  auto result = testsupport::RunForked([]() -> std::string {
    auto set = [](int signal, void (*handler)(int)) {
      struct sigaction action {};
      action.sa_handler = handler;
      sigemptyset(&action.sa_mask);
      return ::sigaction(signal, &action, nullptr) == 0;
    };
    sigset_t none;
    sigemptyset(&none);
    // The start state: SIGHUP and SIGINT ignored, SIGTERM, SIGPIPE and SIGUSR1 at their defaults,
    // and nothing blocked.
    if (!set(SIGHUP, SIG_IGN) || !set(SIGINT, SIG_IGN) || !set(SIGTERM, SIG_DFL) ||
        !set(SIGPIPE, SIG_DFL) || !set(SIGUSR1, SIG_DFL) ||
        ::sigprocmask(SIG_SETMASK, &none, nullptr) != 0) {
      return "cannot set the dispositions the program starts with";
    }
    RecordInheritedSignals();
    // What the program sets itself: a handler over an inherited ignore,
    // ignores and a handler of its own. A later note changes nothing.
    if (!set(SIGHUP, IgnoreTheSignal) || !set(SIGPIPE, SIG_IGN) || !set(SIGUSR1, SIG_IGN) ||
        !set(SIGTERM, IgnoreTheSignal)) {
      return "cannot set the program's own dispositions";
    }
    RecordInheritedSignals();
    // Expected in the child: SIGHUP stays ignored although the program later gave it a handler,
    // SIGINT stays ignored, and SIGPIPE and SIGUSR1, ignored only by the program itself, arrive at
    // their defaults.
    TProcess process(nullptr);
    process.SetCommandLine(HelperCommand("sigstate"));
    process.SetOptions({poUsePipes});
    process.Execute();
    const std::string state = ReadAll(*process.Stderr());
    process.WaitOnExit();
    // SigIgn has bit N-1 for signal N: SIGHUP (1) and SIGINT (2).
    if (state != "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000003\n") {
      return "the child's signals: " + state;
    }
    return "";
  });
  EXPECT_EQ(result.Kind, testsupport::TForkedResult::Passed) << result.Message;
}

// The child must die of SIGKILL even though it ignores SIGTERM, so Terminate has to go past
// SIGTERM; reading "ready" first makes sure the ignore is in place before Terminate is called.
TEST_F(ProcessTest, TerminateKillsAChildThatIgnoresSigterm) {
  Run(HelperCommand("ignore-term err ready hang"));
  std::string ready;
  char c;
  // Reads one byte at a time and stops after five, because ReadAll would wait for the end of a
  // stream that the hanging child keeps open.
  while (ready.size() < 5 && FProcess.Stderr()->Read(&c, 1) == 1) {
    ready.push_back(c);
  }
  ASSERT_EQ(ready, "ready");
  EXPECT_TRUE(FProcess.Terminate(0));
  FProcess.WaitOnExit();
  ASSERT_TRUE(WIFSIGNALED(FProcess.ExitStatus()));
  EXPECT_EQ(WTERMSIG(FProcess.ExitStatus()), SIGKILL);
}

TEST_F(ProcessTest, TerminateEndsARunningChild) {
  Run(HelperCommand("hang"));
  EXPECT_TRUE(FProcess.Running());
  // true here means a signal was sent to the live child.
  EXPECT_TRUE(FProcess.Terminate(0));
  FProcess.WaitOnExit();
  EXPECT_TRUE(WIFSIGNALED(FProcess.ExitStatus()));
  EXPECT_FALSE(FProcess.Running());
  // Once collected, the ID is no longer ours: nothing is signalled.
  EXPECT_FALSE(FProcess.Terminate(0));
}

// Running reaps a child that has ended, so the later WaitOnExit must return true at once and keep
// the code already stored.
TEST_F(ProcessTest, WaitReturnsAtOnceWhenTheChildIsCollectedAlready) {
  Run(HelperCommand("exit 9"));
  ASSERT_TRUE(testsupport::WaitUntil([&] { return !FProcess.Running(); }));
  EXPECT_EQ(FProcess.ExitCode(), 9);  // Running collected it
  EXPECT_TRUE(FProcess.WaitOnExit());
  EXPECT_EQ(FProcess.ExitCode(), 9);

  // Taken by someone else: ECHILD counts as ended.
  Run(HelperCommand("exit 2"));
  int status = 0;
  // The direct waitpid takes the status away from the object, so ExitCode is not checked for this
  // run.
  ASSERT_EQ(::waitpid(FProcess.ProcessID(), &status, 0), FProcess.ProcessID());
  EXPECT_TRUE(FProcess.WaitOnExit());
  EXPECT_FALSE(FProcess.Running());
}

// Read by the SIGALRM handler, so it is a plain global set before the timer is armed.
pid_t gAlarmTarget = 0;
// kill is async-signal-safe; the alarm interrupts the wait, and the child killed here is what the
// retried wait then collects.
extern "C" void KillTarget(int) {
  ::kill(gAlarmTarget, SIGKILL);
}

TEST_F(ProcessTest, AnInterruptedWaitIsRetried) {
  Run(HelperCommand("hang"));
  gAlarmTarget = FProcess.ProcessID();
  struct sigaction onAlarm {};
  struct sigaction previous {};
  onAlarm.sa_handler = KillTarget;  // no SA_RESTART: waitpid sees EINTR
  ::sigaction(SIGALRM, &onAlarm, &previous);
  // A single shot: it_value fires after 0 s plus 50000 µs, that is 50 ms, and the zero it_interval
  // means no repeat.
  itimerval timer{{0, 0}, {0, 50000}};
  ::setitimer(ITIMER_REAL, &timer, nullptr);
  // Blocks until the alarm fires; only a wait that retries after EINTR can end with the SIGKILL
  // status checked below.
  FProcess.WaitOnExit();
  ::sigaction(SIGALRM, &previous, nullptr);
  ASSERT_TRUE(WIFSIGNALED(FProcess.ExitStatus()));
  EXPECT_EQ(WTERMSIG(FProcess.ExitStatus()), SIGKILL);
  EXPECT_TRUE(testsupport::NoChildLeft());
}

// Each run opens three pipes; if the second Execute left the first run's pipes open, the count
// would be before + 6 instead of before + 3.
TEST_F(ProcessTest, ExecutingAgainClosesTheEarlierPipes) {
  const std::vector<int> before = testsupport::OpenDescriptors();
  Run(HelperCommand("exit 0"));
  FProcess.WaitOnExit();
  Run(HelperCommand("exit 0"));
  FProcess.WaitOnExit();
  EXPECT_EQ(testsupport::OpenDescriptors().size(), before.size() + 3);
}

// The owner frees the TProcess when it goes out of scope at the closing brace; afterwards no
// descriptor may be left, yet the child must still be running and unreaped.
TEST(ProcessLifetime, DestroyingClosesThePipesAndLeavesTheChildRunning) {
  const std::vector<int> before = testsupport::OpenDescriptors();
  pid_t pid = 0;
  {
    TComponentPtr<TComponent> owner(new TComponent(nullptr));
    auto* process = new TProcess(owner.get());
    process->SetCommandLine(HelperCommand("hang"));
    process->SetOptions({poUsePipes});
    process->Execute();
    pid = process->ProcessID();
    // Creating the TProcess with an owner registers it as that owner's only component.
    EXPECT_EQ(owner->ComponentCount(), 1);
    EXPECT_EQ(owner->Components(0)->ClassName(), "TProcess");
  }
  EXPECT_EQ(testsupport::OpenDescriptors(), before);
  int status = 0;
  // With WNOHANG, waitpid returns 0 for a child that exists and has not ended, and does not wait.
  const pid_t waited = ::waitpid(pid, &status, WNOHANG);
  EXPECT_EQ(waited, 0);  // still running, not reaped
  // Only while it is not collected is the pid still the child's.
  if (waited == 0) {
    ::kill(pid, SIGKILL);
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  }
}

// TProcessOptions acts as a set: Include and Exclude change membership, and equality compares
// members whatever order they were listed in.
TEST(ProcessOptionsSet, HoldsItsMembers) {
  TProcessOptions options{poUsePipes, poWaitOnExit};
  EXPECT_TRUE(options.Contains(poUsePipes));
  EXPECT_TRUE(options.Contains(poWaitOnExit));
  EXPECT_FALSE(options.Contains(poStderrToOutPut));
  options.Exclude(poUsePipes);
  options.Include(poRunSuspended);
  EXPECT_EQ(options, (TProcessOptions{poRunSuspended, poWaitOnExit}));
  EXPECT_TRUE(TProcessOptions{}.Empty());
}

}  // namespace
