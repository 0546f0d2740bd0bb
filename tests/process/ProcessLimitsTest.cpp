// Executions that fail for want of resources. Each runs in a forked test
// process, so that the lowered limits and the dropped credentials stay
// there.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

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
