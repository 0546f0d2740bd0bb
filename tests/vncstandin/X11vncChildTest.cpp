// TX11vncChild and its keeper in the test process, with a fake x11vnc: a
// shell script per behaviour, or the child helper where segments of System
// V shared memory are wanted. Figures are printed, only generous bounds
// asserted.

#include "X11vncChild.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "ChildLaunch.h"
#include "Keeper.h"
#include "LineReader.h"
#include "ProcessTestSupport.h"
#include "StandInRun.h"

namespace {

using testsupport::TTempDir;
using TClock = std::chrono::steady_clock;

long MsSince(TClock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
}

// A fake x11vnc: Script run by /bin/sh, which finds its folder in $here.
class TFake {
 public:
  explicit TFake(const std::string& Script)
      : FPath(FDir.Write("x11vnc", "#!/bin/sh\nhere=$(dirname \"$0\")\n" + Script, 0755)) {}
  const std::string& Path() const { return FPath; }
  std::string File(const std::string& Name) const { return FDir.File(Name); }

 private:
  TTempDir FDir;
  std::string FPath;
};

// What a fake writes once it is set up, so that no signal comes before
// its trap is in place.
const std::string KReady = "echo ready >&2\n";

// Everything that comes on Fd until its end, waiting at most TimeoutMs.
std::string ReadAll(int Fd, long TimeoutMs) {
  TLineReader reader;
  std::string text;
  while (std::optional<std::string> line = reader.Next(Fd, TimeoutMs)) {
    text += *line + "\n";
  }
  return text;
}

void WaitForLine(TLineReader& reader, int fd, const std::string& line) {
  while (std::optional<std::string> got = reader.Next(fd, 10000)) {
    if (*got == line) {
      return;
    }
  }
  throw std::runtime_error("\"" + line + "\" did not come");
}

// x11vnc as the keeper's child.
pid_t X11vncOf(const TX11vncChild& child) {
  return standin::WaitForChild(child.ProcessID(), 5000);
}

struct TStatusCase {
  const char* Name;
  const char* Script;
  int Status;  // as waitpid gives it
};

void PrintTo(const TStatusCase& c, std::ostream* out) {
  *out << c.Name;
}

class X11vncChildStatus : public testing::TestWithParam<TStatusCase> {};

// The stand-in's closing line depends on how x11vnc ended, not the keeper.
TEST_P(X11vncChildStatus, IsX11vncsOwn) {
  TFake fake(GetParam().Script);
  TX11vncChild child(fake.Path(), {"x11vnc"});
  EXPECT_EQ(child.Collect(), GetParam().Status);
  // Kept once collected.
  EXPECT_EQ(child.TryCollect(), std::optional<int>(GetParam().Status));
}

INSTANTIATE_TEST_SUITE_P(
    Table, X11vncChildStatus,
    testing::Values(TStatusCase{"Exit0", "exit 0\n", 0}, TStatusCase{"Exit3", "exit 3\n", 3 << 8},
                    TStatusCase{"KilledBySigusr1", "kill -USR1 $$\n", SIGUSR1}),
    [](const testing::TestParamInfo<TStatusCase>& param) { return std::string(param.param.Name); });

TEST(X11vncChild, AProgramThatCannotRunEndsWith127) {
  TTempDir dir;
  TX11vncChild child(dir.File("missing"), {"x11vnc"});
  EXPECT_EQ(child.Collect(), 127 << 8);
}

class X11vncChildStops : public testing::TestWithParam<int> {};

// Each of the signals that end the stand-in asks x11vnc to end with
// SIGINT: on SIGTERM x11vnc cleans up inside its signal handler and can
// hang there (Keeper.cpp), on SIGINT from its main loop.
TEST_P(X11vncChildStops, AsksX11vncToEndWithSigint) {
  TFake fake(
      "trap 'echo asked to end >&2; kill $!; exit 7' INT\n"
      "trap 'echo terminated >&2; kill $!; exit 9' TERM\nsleep 30 &\n" +
      KReady + "wait\n");
  TX11vncChild child(fake.Path(), {"x11vnc"});
  TLineReader reader;
  WaitForLine(reader, child.Output(), "ready");
  const TClock::time_point sent = TClock::now();
  child.Signal(GetParam());
  EXPECT_EQ(child.Collect(), 7 << 8);
  std::cout << "figure " << strsignal(GetParam()) << " to x11vnc collected " << MsSince(sent)
            << " ms" << std::endl;
  EXPECT_EQ(ReadAll(child.Output(), 5000), "asked to end\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, X11vncChildStops, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int>& param) {
                           return std::string(sigabbrev_np(param.param));
                         });

// An x11vnc that will not end when asked.
const std::string KIgnoresTerm = "trap '' INT TERM\n" + KReady + "exec sleep 30\n";

TEST(X11vncChild, AnX11vncThatWillNotEndIsKilledOnceTheGraceHasPassed) {
  TFake fake(KIgnoresTerm);
  TX11vncChild child(fake.Path(), {"x11vnc"});
  TLineReader reader;
  WaitForLine(reader, child.Output(), "ready");
  const TClock::time_point sent = TClock::now();
  child.Signal(SIGTERM);
  EXPECT_EQ(child.Collect(), SIGKILL);
  const long ms = MsSince(sent);
  std::cout << "figure sigterm to an x11vnc that will not end collected " << ms << " ms"
            << std::endl;
  EXPECT_GE(ms, KX11vncGrace.count());
  EXPECT_LT(ms, 10000);
}

TEST(X11vncChild, DestroyedUncollectedItEndsX11vncWithinItsGrace) {
  TFake fake(KIgnoresTerm);
  std::optional<TX11vncChild> child(std::in_place, fake.Path(), std::vector<std::string>{"x11vnc"});
  TLineReader reader;
  WaitForLine(reader, child->Output(), "ready");
  const pid_t x11vnc = X11vncOf(*child);
  ASSERT_GT(x11vnc, 0);
  standin::TKillGuard guard(x11vnc);
  const TClock::time_point start = TClock::now();
  child.reset();
  const long ms = MsSince(start);
  std::cout << "figure destructor with an x11vnc that will not end " << ms << " ms" << std::endl;
  EXPECT_LT(ms, KStopGrace.count() + 5000);
  EXPECT_TRUE(standin::WaitGone(x11vnc, 5000));
}

TEST(X11vncChild, TheConnectionIsX11vncsInputAndOutput) {
  TFake fake("read line\necho \"x11vnc read: $line\"\necho on the log >&2\n");
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  TFileDescriptor ours(pair[0]);
  TFileDescriptor theirs(pair[1]);
  TX11vncChild child(fake.Path(), {"x11vnc"}, theirs.Get());
  theirs.Close();
  ASSERT_EQ(::write(ours.Get(), "hello\n", 6), 6);
  // The end of the connection comes once x11vnc has gone: neither the
  // keeper nor anything else holds a copy.
  EXPECT_EQ(ReadAll(ours.Get(), 10000), "x11vnc read: hello\n");
  EXPECT_EQ(child.Collect(), 0);
  EXPECT_EQ(ReadAll(child.Output(), 5000), "on the log\n");
}

TEST(X11vncChild, WithoutAConnectionInputIsEmptyAndOutputIsTheLog) {
  TFake fake("cat\necho end of input\necho on the log >&2\n");
  TX11vncChild child(fake.Path(), {"x11vnc"});
  EXPECT_EQ(child.Collect(), 0);
  EXPECT_EQ(ReadAll(child.Output(), 5000), "end of input\non the log\n");
}

// What /proc says each descriptor of Pid is.
std::map<int, std::string> Descriptors(pid_t pid) {
  std::map<int, std::string> found;
  const std::string dir = "/proc/" + std::to_string(pid) + "/fd/";
  for (int fd = 0; fd < 64; ++fd) {
    char target[256];
    const ssize_t n = ::readlink((dir + std::to_string(fd)).c_str(), target, sizeof target - 1);
    if (n > 0) {
      found[fd] = std::string(target, static_cast<std::size_t>(n));
    }
  }
  return found;
}

std::string PipeOf(int fd) {
  struct stat st {};
  ::fstat(fd, &st);
  return "pipe:[" + std::to_string(st.st_ino) + "]";
}

std::string SocketOf(int fd) {
  struct stat st {};
  ::fstat(fd, &st);
  return "socket:[" + std::to_string(st.st_ino) + "]";
}

// Neither the keeper nor x11vnc holds what the stand-in has open: its
// standard error (the tool's pipe), a descriptor without close-on-exec, the
// repeater's socket.
TEST(X11vncChild, TheKeeperAndX11vncHoldNothingOfTheStandIn) {
  TFake fake(KReady + "exec sleep 30\n");
  TPipe toolsPipe;  // stands for the stand-in's standard error
  ASSERT_TRUE(MakePipe(toolsPipe));
  TFileDescriptor stray(::fcntl(toolsPipe.WriteEnd.Get(), F_DUPFD, 0));  // no close-on-exec
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  TFileDescriptor ours(pair[0]);
  TFileDescriptor theirs(pair[1]);
  const std::string connection = SocketOf(theirs.Get());

  TX11vncChild child(fake.Path(), {"x11vnc"}, theirs.Get());
  theirs.Close();
  TLineReader reader;
  WaitForLine(reader, child.Output(), "ready");
  const pid_t x11vnc = X11vncOf(child);
  ASSERT_GT(x11vnc, 0);
  // The shell's own descriptors (its script, a standard stream it moved
  // aside for a redirection) are gone once it has become sleep.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Descriptors(x11vnc).size() == 3; },
                                     std::chrono::seconds(10)))
      << testing::PrintToString(Descriptors(x11vnc));
  const std::string log = PipeOf(child.Output());

  std::map<int, std::string> keeper = Descriptors(child.ProcessID());
  ASSERT_EQ(keeper.size(), 5u) << testing::PrintToString(keeper);
  EXPECT_EQ(keeper[0], "/dev/null");
  EXPECT_EQ(keeper[1], "/dev/null");
  EXPECT_EQ(keeper[2], log);
  EXPECT_TRUE(keeper[3].starts_with("pipe:[") && keeper[3] != log) << keeper[3];  // its report
  // And the descriptor it reads its signals from, at whatever number.
  EXPECT_EQ(keeper.rbegin()->second, "anon_inode:[signalfd]");
  const std::map<int, std::string> expected = {{0, connection}, {1, connection}, {2, log}};
  EXPECT_EQ(Descriptors(x11vnc), expected);
}

// The stand-in killed at once: the keeper still asks x11vnc to end, and an
// x11vnc that will not is gone within the grace all the same.
struct TStandInKilled {
  const char* Name;
  const char* Script;  // makes the file "ready", and "asked" when asked to end
  bool Asked;
};

void PrintTo(const TStandInKilled& c, std::ostream* out) {
  *out << c.Name;
}

class X11vncChildStandInKilled : public testing::TestWithParam<TStandInKilled> {};

TEST_P(X11vncChildStandInKilled, X11vncIsAskedToEndAndGone) {
  TFake fake(GetParam().Script);
  TPipe report;
  ASSERT_TRUE(MakePipe(report));
  // A stand-in of the test's own: it holds the child and waits.
  const pid_t standIn = ::fork();
  ASSERT_GE(standIn, 0);
  if (standIn == 0) {
    try {
      TX11vncChild child(fake.Path(), {"x11vnc"});
      const pid_t keeper = child.ProcessID();
      (void)!::write(report.WriteEnd.Get(), &keeper, sizeof keeper);
      while (true) {
        ::pause();
      }
    } catch (...) {
      ::_exit(1);
    }
  }
  standin::TKillGuard standInGuard(standIn);
  report.WriteEnd.Close();
  pid_t keeper = -1;
  ASSERT_EQ(::read(report.ReadEnd.Get(), &keeper, sizeof keeper),
            static_cast<ssize_t>(sizeof keeper));
  const pid_t x11vnc = standin::WaitForChild(keeper, 5000);
  ASSERT_GT(x11vnc, 0);
  standin::TKillGuard keeperGuard(keeper);
  standin::TKillGuard x11vncGuard(x11vnc);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return testsupport::FileExists(fake.File("ready")); },
                                     std::chrono::seconds(10)));

  const TClock::time_point killed = TClock::now();
  ::kill(standIn, SIGKILL);
  ::waitpid(standIn, nullptr, 0);
  ASSERT_TRUE(standin::WaitGone(x11vnc, 10000));
  const long ms = MsSince(killed);
  std::cout << "figure stand-in killed to x11vnc gone (" << GetParam().Name << ") " << ms << " ms"
            << std::endl;
  EXPECT_EQ(testsupport::FileExists(fake.File("asked")), GetParam().Asked);
  EXPECT_LT(ms, KX11vncGrace.count() + 5000);
  EXPECT_TRUE(standin::WaitGone(keeper, 5000));
}

INSTANTIATE_TEST_SUITE_P(
    Table, X11vncChildStandInKilled,
    testing::Values(TStandInKilled{"EndsWhenAsked",
                                   "trap 'touch \"$here/asked\"; kill $!; exit 0' INT\n"
                                   "sleep 30 &\ntouch \"$here/ready\"\nwait\n",
                                   true},
                    TStandInKilled{"IgnoresSigterm",
                                   "trap '' INT TERM\ntouch \"$here/ready\"\nexec sleep 30\n",
                                   false}),
    [](const testing::TestParamInfo<TStandInKilled>& param) {
      return std::string(param.param.Name);
    });

// The segment IDs in the child helper's line "shm <id> ...".
std::vector<int> SegmentIds(const std::string& line) {
  std::istringstream words(line);
  std::string word;
  words >> word;
  std::vector<int> ids;
  for (int id; words >> id;) {
    ids.push_back(id);
  }
  return ids;
}

bool SegmentExists(int id) {
  shmid_ds info{};
  return ::shmctl(id, IPC_STAT, &info) == 0 && (info.shm_perm.mode & SHM_DEST) == 0;
}

// How a run that made segments ends.
struct TSegmentsEnd {
  const char* Name;
  enum TWay { KeeperAsked, X11vncKilled, KeeperKilled } Way;
  int Status;  // what Collect gives
};

void PrintTo(const TSegmentsEnd& c, std::ostream* out) {
  *out << c.Name;
}

// One run in a process of its own that is a child subreaper, as the
// stand-in is; a failure's description, or empty.
std::string SegmentsGoneAfter(const TSegmentsEnd& end) {
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
    return "cannot become a subreaper";
  }
  const int own = ::shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
  // Dies by SIGINT's default action, or SIGKILL: never removes them itself.
  TX11vncChild child(testsupport::ChildHelper(), {"x11vnc", "shm", "3", "hang"});
  TLineReader reader;
  const std::optional<std::string> line = reader.Next(child.Output(), 10000);
  const std::vector<int> ids = SegmentIds(line.value_or(""));
  const pid_t x11vnc = X11vncOf(child);
  std::string failure;
  if (ids.size() != 3 || x11vnc <= 0) {
    failure = "no segments made: " + line.value_or("(nothing)");
  }
  for (int id : ids) {
    if (!SegmentExists(id)) {
      failure = "segment " + std::to_string(id) + " was not there";
    }
  }
  switch (end.Way) {
    case TSegmentsEnd::KeeperAsked:
      child.Signal(SIGTERM);
      break;
    case TSegmentsEnd::X11vncKilled:
      ::kill(x11vnc, SIGKILL);
      break;
    case TSegmentsEnd::KeeperKilled:
      child.Signal(SIGKILL);
      break;
  }
  const int status = child.Collect();
  if (status != end.Status) {
    failure += "; status " + std::to_string(status);
  }
  for (int id : ids) {
    if (SegmentExists(id)) {
      failure += "; segment " + std::to_string(id) + " left";
      ::shmctl(id, IPC_RMID, nullptr);
    }
  }
  if (!SegmentExists(own)) {
    failure += "; the test's own segment was removed";
  }
  ::shmctl(own, IPC_RMID, nullptr);
  // x11vnc is gone and collected: no child is left.
  if (::waitpid(-1, nullptr, WNOHANG) != -1 || errno != ECHILD) {
    failure += "; a child is left";
  }
  return failure;
}

class X11vncChildSegments : public testing::TestWithParam<TSegmentsEnd> {};

TEST_P(X11vncChildSegments, NoneLeftHoweverX11vncEnds) {
  const testsupport::TForkedResult result =
      testsupport::RunForked([&] { return SegmentsGoneAfter(GetParam()); });
  EXPECT_EQ(result.Kind, testsupport::TForkedResult::Passed) << result.Message;
}

INSTANTIATE_TEST_SUITE_P(
    Table, X11vncChildSegments,
    testing::Values(TSegmentsEnd{"KeeperAsked", TSegmentsEnd::KeeperAsked, SIGINT},
                    TSegmentsEnd{"X11vncKilled", TSegmentsEnd::X11vncKilled, SIGKILL},
                    // The keeper's own status: it could not tell x11vnc's.
                    TSegmentsEnd{"KeeperKilled", TSegmentsEnd::KeeperKilled, SIGKILL}),
    [](const testing::TestParamInfo<TSegmentsEnd>& param) {
      return std::string(param.param.Name);
    });

// In a subreaper: an ended orphan, a running child and an ended keeper.
std::string OrphansCollected() {
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
    return "cannot become a subreaper";
  }
  // The keeper: ended, and its owner's to collect.
  const pid_t keeper = ::fork();
  if (keeper == 0) {
    ::_exit(5);
  }
  // A child that still runs.
  const pid_t running = ::fork();
  if (running == 0) {
    while (true) {
      ::pause();
    }
  }
  // The orphan: made by a parent that ends at once, so that it is handed
  // to us, as an x11vnc is whose keeper was killed.
  TPipe output;
  if (!MakePipe(output)) {
    return "no pipe";
  }
  std::vector<std::string> argv = {testsupport::ChildHelper(), "shm", "2", "pid", "hang"};
  std::vector<char*> args = PointerArray(argv);
  std::vector<std::string> environment = CurrentEnvironment();
  std::vector<char*> envp = PointerArray(environment);
  TChildPlan plan;
  plan.Path = argv.front().c_str();
  plan.Argv = args.data();
  plan.Envp = envp.data();
  plan.StdErr = output.WriteEnd.Get();
  const pid_t parent = ::fork();
  if (parent == 0) {
    ::_exit(LaunchChild(plan) > 0 ? 0 : 1);
  }
  ::waitpid(parent, nullptr, 0);
  output.WriteEnd.Close();
  TLineReader reader;
  const std::vector<int> ids = SegmentIds(reader.Next(output.ReadEnd.Get(), 10000).value_or(""));
  const pid_t orphan =
      static_cast<pid_t>(std::stol(reader.Next(output.ReadEnd.Get(), 10000).value_or("0")));
  std::string failure;
  if (ids.size() != 2 || orphan <= 0) {
    return "the orphan did not start";
  }
  ::kill(orphan, SIGKILL);
  siginfo_t info{};
  ::waitid(P_PID, static_cast<id_t>(orphan), &info, WEXITED | WNOWAIT);
  ::waitid(P_PID, static_cast<id_t>(keeper), &info, WEXITED | WNOWAIT);

  CollectOrphans(keeper);
  if (::waitpid(orphan, nullptr, WNOHANG) != -1 || errno != ECHILD) {
    failure += "the orphan was not collected";
  }
  for (int id : ids) {
    if (SegmentExists(id)) {
      failure += "; its segment " + std::to_string(id) + " left";
      ::shmctl(id, IPC_RMID, nullptr);
    }
  }
  int status = 0;
  if (::waitpid(keeper, &status, WNOHANG) != keeper || status != 5 << 8) {
    failure += "; the keeper was collected";
  }
  if (::waitpid(running, &status, WNOHANG) != 0) {
    failure += "; the running child was collected";
  }
  ::kill(running, SIGKILL);
  ::waitpid(running, nullptr, 0);
  return failure;
}

TEST(CollectOrphans, EndsEndedOrphansAndLeavesTheKeeperAndRunningChildren) {
  const testsupport::TForkedResult result = testsupport::RunForked(OrphansCollected);
  EXPECT_EQ(result.Kind, testsupport::TForkedResult::Passed) << result.Message;
}

}  // namespace
