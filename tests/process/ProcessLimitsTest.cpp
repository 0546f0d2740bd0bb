// Executions that fail for want of resources. Each runs in a forked test
// process, so that the lowered limits and the dropped credentials stay
// there.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "ChildLaunch.h"
#include "Process.h"
#include "ProcessTestSupport.h"

namespace {

using testsupport::HelperCommand;
using testsupport::RunForked;
using testsupport::TForkedResult;

// Runs Execute, which must raise EProcess with Message, and then Restore
// (the limits back). The exception is looked at only after Restore: under
// UndefinedBehaviorSanitizer each member call on it checks its vptr, and
// the runtime reads the object through a pipe of its own for that, so with
// fewer than two descriptors free it calls any object's vptr invalid.
std::string ExpectFailure(
    TProcess& process, const std::string& message, const std::function<void()>& restore = [] {}) {
  std::exception_ptr raised;
  try {
    process.Execute();
  } catch (...) {
    raised = std::current_exception();
  }
  restore();
  if (!raised) {
    return "Execute did not raise";
  }
  try {
    std::rethrow_exception(raised);
  } catch (const EProcess& e) {
    return e.Message() == message ? "" : "wrong message: " + e.Message();
  } catch (...) {
    return "Execute raised something other than EProcess";
  }
}

void Report(const TForkedResult& result) {
  if (result.Kind == TForkedResult::Skipped) {
    GTEST_SKIP() << result.Message;
  }
  EXPECT_EQ(result.Kind, TForkedResult::Passed) << result.Message;
}

// Fills every free number below the highest open descriptor, so that the
// free numbers below a limit are known: exactly those above the highest.
// Returns the highest, or -1 when a number cannot be filled.
int FillBelowHighestDescriptor() {
  const int highest = testsupport::OpenDescriptors().back();
  int filler = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  for (int fd = 0; fd <= highest; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && ::dup2(filler, fd) != fd) {
      return -1;
    }
  }
  if (filler > highest) {
    ::close(filler);
  }
  return highest;
}

// The number of descriptors that are still free below the limit: 0 makes
// the first pipe fail, 2 the second, 4 the third.
class PipeCreationFailure : public testing::TestWithParam<int> {};

TEST_P(PipeCreationFailure, RaisesAndClosesThePipesMadeSoFar) {
  const int freeDescriptors = GetParam();
  Report(RunForked([freeDescriptors]() -> std::string {
    const int highest = FillBelowHighestDescriptor();
    if (highest < 0) {
      return "cannot fill the free descriptors";
    }
    const std::vector<int> open = testsupport::OpenDescriptors();
    TProcess process(nullptr);
    process.SetCommandLine(HelperCommand("exit 0"));
    process.SetOptions({poUsePipes});
    rlimit saved{};
    ::getrlimit(RLIMIT_NOFILE, &saved);
    rlimit low = saved;
    low.rlim_cur = static_cast<rlim_t>(highest + 1 + freeDescriptors);
    if (::setrlimit(RLIMIT_NOFILE, &low) != 0) {
      return "setrlimit failed";
    }
    std::string failure = ExpectFailure(process, "Failed to create pipes",
                                        [&saved] { ::setrlimit(RLIMIT_NOFILE, &saved); });
    if (!failure.empty()) {
      return failure;
    }
    if (testsupport::OpenDescriptors() != open) {
      return "descriptors left open";
    }
    // With the limit back the same object runs a child.
    process.Execute();
    process.WaitOnExit();
    return process.ExitCode() == 0 ? "" : "no run after the limit was lifted";
  }));
}

INSTANTIATE_TEST_SUITE_P(FreeDescriptors, PipeCreationFailure, testing::Values(0, 1, 2, 4, 5));

TEST(DescriptorLimit, AChildRunsWhenTheLimitJustFitsItsPipes) {
  // Every number below the limit taken once the six pipe ends are made (in
  // a bare process: 0, 1 and 2 open, the pipes on 3 to 8, a limit of 9):
  // the child has no spare descriptor, and it needs none.
  Report(RunForked([]() -> std::string {
    const int highest = FillBelowHighestDescriptor();
    if (highest < 0) {
      return "cannot fill the free descriptors";
    }
    TProcess process(nullptr);
    process.SetCommandLine(HelperCommand("fds err E"));
    process.SetOptions({poUsePipes});
    const auto limit = static_cast<rlim_t>(highest + 1 + 6);
    rlimit low{limit, limit};
    if (::setrlimit(RLIMIT_NOFILE, &low) != 0) {
      return "setrlimit failed";
    }
    process.Execute();
    std::string err;
    char c;
    while (process.Stderr()->Read(&c, 1) == 1) {
      err.push_back(c);
    }
    process.WaitOnExit();
    if (process.ExitCode() != 0 || err != "0 pipe\n1 pipe\n2 pipe\nE") {
      return "exit code " + std::to_string(process.ExitCode()) + ", stderr \"" + err + "\"";
    }
    return "";
  }));
}

// What the helper run as "fds out O err E cat" with "I" on its input writes
// to its standard output and error, the error merged into the output or not.
std::string ArrangedOut(bool Merged) {
  return Merged ? "0 pipe\n1 pipe\n2 pipe\nOEI" : "OI";
}
std::string ArrangedErr(bool Merged) {
  return Merged ? "" : "0 pipe\n1 pipe\n2 pipe\nE";
}

// The tool started with some of its standard streams closed: the pipes then
// take those numbers, and a pipe end may already sit on the number it is
// for. With every number below the limit taken the child has no spare one,
// and it needs none.
struct TClosedCase {
  const char* Name;
  std::vector<int> Closed;
  bool Merged;  // poStderrToOutPut: four pipe ends instead of six
};

// Cases print as their names, which keeps the test names readable.
void PrintTo(const TClosedCase& c, std::ostream* os) {
  *os << c.Name;
}

class ClosedStandardStreams : public testing::TestWithParam<TClosedCase> {};

TEST_P(ClosedStandardStreams, AChildRunsWhenTheLimitJustFitsItsPipes) {
  const TClosedCase c = GetParam();
  Report(RunForked([c]() -> std::string {
    const int highest = FillBelowHighestDescriptor();
    if (highest < 0) {
      return "cannot fill the free descriptors";
    }
    TProcess process(nullptr);
    process.SetCommandLine(HelperCommand("fds out O err E cat"));
    if (c.Merged) {
      process.SetOptions({poUsePipes, poStderrToOutPut});
    } else {
      process.SetOptions({poUsePipes});
    }
    for (int fd : c.Closed) {
      ::close(fd);
    }
    // The closed numbers are taken first, the rest just above the highest.
    const int ends = c.Merged ? 4 : 6;
    const auto limit = static_cast<rlim_t>(highest + 1 + ends - static_cast<int>(c.Closed.size()));
    rlimit low{limit, limit};
    if (::setrlimit(RLIMIT_NOFILE, &low) != 0) {
      return "setrlimit failed";
    }
    process.Execute();
    process.Input()->Write("I");
    process.CloseInput();
    std::string out;
    std::string err;
    char ch;
    while (process.Output()->Read(&ch, 1) == 1) {
      out.push_back(ch);
    }
    while (!c.Merged && process.Stderr()->Read(&ch, 1) == 1) {
      err.push_back(ch);
    }
    process.WaitOnExit();
    if (process.ExitCode() != 0 || out != ArrangedOut(c.Merged) || err != ArrangedErr(c.Merged)) {
      return "exit code " + std::to_string(process.ExitCode()) + ", stdout \"" + out +
             "\", stderr \"" + err + "\"";
    }
    return "";
  }));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClosedStandardStreams,
    testing::Values(TClosedCase{"StdinClosed", {0}, false}, TClosedCase{"StdoutClosed", {1}, false},
                    TClosedCase{"StderrClosed", {2}, false},
                    TClosedCase{"StdinAndStdoutClosed", {0, 1}, false},
                    TClosedCase{"AllThreeClosed", {0, 1, 2}, false},
                    TClosedCase{"StdinClosedStderrMerged", {0}, true},
                    TClosedCase{"AllThreeClosedStderrMerged", {0, 1, 2}, true}),
    [](const testing::TestParamInfo<TClosedCase>& param) { return std::string(param.param.Name); });

// Where the child's three pipe ends stand when it is launched, and how many
// spare numbers below the limit the child may use: only an end whose
// number an earlier target takes over needs one, once however many targets
// it stands for.
constexpr int kHigh = -1;  // wherever pipe() put it, above 2

struct TArrangementCase {
  const char* Name;
  int In;
  int Out;
  int Err;      // ignored when Merged
  bool Merged;  // standard error on the standard output's pipe end
  int Spare;
};

// Cases print as their names, which keeps the test names readable.
void PrintTo(const TArrangementCase& c, std::ostream* os) {
  *os << c.Name;
}

class PipeEndsOnStandardNumbers : public testing::TestWithParam<TArrangementCase> {};

// Puts End on Number (kHigh: leaves it) as a descriptor made with
// close-on-exec; returns where it now is.
int Place(int End, int Number) {
  if (Number == kHigh) {
    return End;
  }
  if (::dup2(End, Number) != Number || ::fcntl(Number, F_SETFD, FD_CLOEXEC) != 0) {
    return -1;
  }
  ::close(End);
  return Number;
}

TEST_P(PipeEndsOnStandardNumbers, ReachTheirTargetsWithOnlyTheSpareNumbersNeeded) {
  const TArrangementCase c = GetParam();
  Report(RunForked([c]() -> std::string {
    int in[2];
    int out[2];
    int err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0) {
      return "pipe failed";
    }
    // The test process's own standard streams make way for the ends.
    const int childIn = Place(in[0], c.In);
    const int childOut = Place(out[1], c.Out);
    const int childErr = c.Merged ? childOut : Place(err[1], c.Err);
    if (childIn < 0 || childOut < 0 || childErr < 0) {
      return "cannot place the pipe ends";
    }
    std::vector<std::string> arguments = {
        testsupport::ChildHelper(), "fds", "out", "O", "err", "E", "cat"};
    std::vector<std::string> environment = CurrentEnvironment();
    std::vector<char*> argv = PointerArray(arguments);
    std::vector<char*> envp = PointerArray(environment);
    TChildPlan plan;
    plan.Path = arguments[0].c_str();
    plan.Argv = argv.data();
    plan.Envp = envp.data();
    plan.StdIn = childIn;
    plan.StdOut = childOut;
    plan.StdErr = childErr;
    plan.HighestDescriptor = HighestDescriptor();
    const int highest = FillBelowHighestDescriptor();
    if (highest < 0) {
      return "cannot fill the free descriptors";
    }
    const auto limit = static_cast<rlim_t>(highest + 1 + c.Spare);
    rlimit low{limit, limit};
    if (::setrlimit(RLIMIT_NOFILE, &low) != 0) {
      return "setrlimit failed";
    }
    const pid_t pid = LaunchChild(plan);
    if (pid < 0) {
      return "fork failed";
    }
    // The child's ends, and the unused one of a merged standard error.
    for (int fd : {childIn, childOut, c.Merged ? err[1] : childErr}) {
      ::close(fd);
    }
    if (::write(in[1], "I", 1) != 1) {
      return "cannot write to the child";
    }
    ::close(in[1]);
    auto readAll = [](int fd) {
      std::string text;
      char ch;
      while (::read(fd, &ch, 1) == 1) {
        text.push_back(ch);
      }
      return text;
    };
    const std::string gotOut = readAll(out[0]);
    const std::string gotErr = readAll(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || gotOut != ArrangedOut(c.Merged) ||
        gotErr != ArrangedErr(c.Merged)) {
      return "status " + std::to_string(status) + ", stdout \"" + gotOut + "\", stderr \"" +
             gotErr + "\"";
    }
    return "";
  }));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PipeEndsOnStandardNumbers,
    testing::Values(
        TArrangementCase{"EachOnItsOwnNumber", 0, 1, 2, false, 0},
        TArrangementCase{"OnlyStdinOnItsOwn", 0, kHigh, kHigh, false, 0},
        TArrangementCase{"EachOnALaterTargetsNumber", 1, 2, kHigh, false, 0},
        TArrangementCase{"StdinAndStdoutSwapped", 1, 0, kHigh, false, 1},
        TArrangementCase{"AllThreeRotated", 2, 0, 1, false, 2},
        TArrangementCase{"OneEndForTwoTargetsOnTheLastsNumber", kHigh, 2, kHigh, true, 0},
        TArrangementCase{"OneEndForTwoTargetsOnItsFirstsNumber", 0, 1, kHigh, true, 0},
        TArrangementCase{"OneEndForTwoTargetsOnAnEarlierNumberLiftedOnce", kHigh, 0, 0, true, 1}),
    [](const testing::TestParamInfo<TArrangementCase>& param) {
      return std::string(param.param.Name);
    });

TEST(ForkFailure, RaisesAndLeavesNoDescriptor) {
  // RLIMIT_NPROC binds only a user without privileges: as root the forked
  // test process becomes "nobody" first.
  uid_t uid = ::getuid();
  gid_t gid = ::getgid();
  if (::geteuid() == 0) {
    passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) {
      GTEST_SKIP() << "running as root and there is no user \"nobody\" to drop to";
    }
    uid = nobody->pw_uid;
    gid = nobody->pw_gid;
  }
  const bool drop = ::geteuid() == 0;
  Report(RunForked([uid, gid, drop]() -> std::string {
    if (drop) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
        return "skip: cannot drop to the user \"nobody\" here";
      }
      // A changed identity makes /proc/self unreadable to it otherwise.
      ::prctl(PR_SET_DUMPABLE, 1);
    }
    if (::geteuid() == 0) {
      return "skip: still privileged";
    }
    TProcess process(nullptr);
    process.SetCommandLine(HelperCommand("exit 0"));
    process.SetOptions({poUsePipes});
    const std::vector<int> before = testsupport::OpenDescriptors();
    rlimit none{0, 0};
    if (::setrlimit(RLIMIT_NPROC, &none) != 0) {
      return "setrlimit failed";
    }
    std::string failure = ExpectFailure(process, "Failed to Fork process");
    if (!failure.empty()) {
      return failure;
    }
    if (testsupport::OpenDescriptors() != before) {
      return "descriptors left open";
    }
    if (!testsupport::NoChildLeft()) {
      return "a child was left";
    }
    return "";
  }));
}

}  // namespace
