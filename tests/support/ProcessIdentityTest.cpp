// The start-time check that keeps a test's signals off processes that are
// not its own, on a child of the test's own that is still running.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

#include "ProcessIdentity.h"

namespace {

using testsupport::RunsAs;
using testsupport::StartTime;
using testsupport::TKillGuard;

// A child that waits to be killed; collected (by SIGKILL when it still
// runs) when the test ends.
class Child {
 public:
  Child() : FPid(::fork()) {
    if (FPid == 0) {
      ::pause();
      ::_exit(0);
    }
  }
  ~Child() {
    if (FPid > 0 && ::waitpid(FPid, nullptr, WNOHANG) == 0) {
      ::kill(FPid, SIGKILL);
      ::waitpid(FPid, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t Pid() const { return FPid; }
  // True once it has ended (then it is collected); waits up to 10 s.
  bool Ended() {
    for (int i = 0; i < 10000; ++i) {
      int status = 0;
      if (::waitpid(FPid, &status, WNOHANG) == FPid) {
        FPid = -1;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
      }
      ::usleep(1000);
    }
    return false;
  }

 private:
  pid_t FPid;
};

TEST(ProcessIdentity, TheStartTimeNamesTheProcess) {
  Child child;
  ASSERT_GT(child.Pid(), 0);
  const std::optional<unsigned long long> start = StartTime(child.Pid());
  ASSERT_TRUE(start.has_value());
  EXPECT_TRUE(RunsAs(child.Pid(), *start));
  EXPECT_FALSE(RunsAs(child.Pid(), *start + 1));
  EXPECT_FALSE(RunsAs(child.Pid(), *start - 1));
  // The test process started before its child.
  ASSERT_TRUE(StartTime(::getpid()).has_value());
  EXPECT_LE(*StartTime(::getpid()), *start);
}

TEST(ProcessIdentity, NoProcessHasNoStartTime) {
  for (pid_t pid : {pid_t{0}, pid_t{-1}, pid_t{2147483600}}) {
    EXPECT_FALSE(StartTime(pid).has_value()) << pid;
    EXPECT_FALSE(RunsAs(pid, 0)) << pid;
  }
}

TEST(ProcessIdentity, AZombieNoLongerRuns) {
  Child child;
  const std::optional<unsigned long long> start = StartTime(child.Pid());
  ASSERT_TRUE(start.has_value());
  ::kill(child.Pid(), SIGKILL);
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child.Pid()), &info, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(StartTime(child.Pid()), start);  // still there, as a zombie
  EXPECT_FALSE(RunsAs(child.Pid(), *start));
  EXPECT_TRUE(child.Ended());
}

TEST(KillGuard, KillsOnlyTheProcessThatStartedThen) {
  Child spared;
  {
    const std::optional<unsigned long long> start = StartTime(spared.Pid());
    ASSERT_TRUE(start.has_value());
    // As when the pid has passed to another process since.
    TKillGuard other(spared.Pid(), *start + 1);
  }
  EXPECT_TRUE(RunsAs(spared.Pid(), *StartTime(spared.Pid())));

  Child killed;
  { TKillGuard guard(killed.Pid()); }
  EXPECT_TRUE(killed.Ended());
}

}  // namespace
