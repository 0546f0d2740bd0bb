#include <signal.h>

#include <QTimer>
#include <ostream>
#include <vector>

#include "TerminationSignals.h"
#include "WindowFixture.h"

namespace {

constexpr int kWatched[] = {SIGTERM, SIGINT, SIGHUP};

// The three signals at their default dispositions for one test, whatever the
// test was started with, and as they were again after it.
class DefaultDispositions {
 public:
  DefaultDispositions() {
    for (std::size_t i = 0; i < std::size(kWatched); ++i) {
      struct sigaction defaults {};
      defaults.sa_handler = SIG_DFL;
      sigemptyset(&defaults.sa_mask);
      sigaction(kWatched[i], &defaults, &FSaved[i]);
    }
  }
  ~DefaultDispositions() {
    for (std::size_t i = 0; i < std::size(kWatched); ++i) {
      sigaction(kWatched[i], &FSaved[i], nullptr);
    }
  }
  DefaultDispositions(const DefaultDispositions&) = delete;
  DefaultDispositions& operator=(const DefaultDispositions&) = delete;

 private:
  struct sigaction FSaved[std::size(kWatched)]{};
};

struct SignalCase {
  const char* name;
  std::vector<int> raised;  // signals raised in this order, all before Run
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.name;
}

class SignalBeforeRunTest : public WindowTest, public ::testing::WithParamInterface<SignalCase> {};

// Signals that come while the window is being set up are kept until the
// event loop runs; it then closes the window as the window manager's close
// does, once however many came, and the end of the program stops the server.
TEST_P(SignalBeforeRunTest, ClosesTheWindowOnceTheLoopRuns) {
  DefaultDispositions defaults;
  CloseMainFormOnTerminationSignals();
  WriteServer("exec sleep 60");
  Press(*FForm->btnStartStop);
  ASSERT_TRUE(FForm->Server().Active());
  ASSERT_EQ(Application->MainForm(), FForm);
  ASSERT_TRUE(WaitUntil([&] { return !ServerPids().empty(); }));

  for (int signal : GetParam().raised) {
    // Sent to this thread, the handler has run when raise returns.
    ASSERT_EQ(raise(signal), 0);
  }
  EXPECT_TRUE(FForm->Server().Active());

  // Should the signals be lost, this ends the loop instead, and says so.
  bool watchdogClosed = false;
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    watchdogClosed = true;
    FForm->Close();
  });
  watchdog.start(10000);
  Application->Run();

  EXPECT_FALSE(watchdogClosed);
  EXPECT_FALSE(FForm->Visible());
  // Closed, not freed: the server runs until the end of the program frees
  // the window, which FormDestroy stops it in.
  EXPECT_TRUE(FForm->Server().Active());
  const std::vector<int> pids = ServerPids();
  DestroyWindow();
  ASSERT_EQ(pids.size(), 1u);
  EXPECT_FALSE(IsUncollectedChild(pids[0]));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalBeforeRunTest,
                         ::testing::Values(SignalCase{"Term", {SIGTERM}},
                                           SignalCase{"Int", {SIGINT}}, SignalCase{"Hup", {SIGHUP}},
                                           SignalCase{"TermTwice", {SIGTERM, SIGTERM}},
                                           SignalCase{"AllThree", {SIGHUP, SIGINT, SIGTERM}}),
                         [](const ::testing::TestParamInfo<SignalCase>& c) {
                           return std::string(c.param.name);
                         });

// Nothing is taken when no signal came; each signal is taken once.
TEST(TerminationSignals, EachSignalIsTakenOnce) {
  DefaultDispositions defaults;
  CloseMainFormOnTerminationSignals();
  ASSERT_GE(TerminationSignalDescriptor(), 0);
  TakeTerminationSignals();  // whatever an earlier test left
  EXPECT_FALSE(TakeTerminationSignals());
  ASSERT_EQ(raise(SIGINT), 0);
  ASSERT_EQ(raise(SIGHUP), 0);
  EXPECT_TRUE(TakeTerminationSignals());
  EXPECT_FALSE(TakeTerminationSignals());
}

// A program started with the signals blocked (the mask survives execve)
// would never see them: where their handling is set up they are let
// through, and one that was already pending is taken then.
TEST(TerminationSignals, BlockedOnesAreLetThroughAndAPendingOneIsTaken) {
  DefaultDispositions defaults;
  CloseMainFormOnTerminationSignals();
  TakeTerminationSignals();  // whatever an earlier test left
  sigset_t blocked;
  sigset_t saved;
  sigemptyset(&blocked);
  for (int signal : kWatched) {
    sigaddset(&blocked, signal);
  }
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &saved), 0);
  ASSERT_EQ(raise(SIGTERM), 0);  // pending: blocked in this thread
  EXPECT_FALSE(TakeTerminationSignals());

  CloseMainFormOnTerminationSignals();
  EXPECT_TRUE(TakeTerminationSignals());
  sigset_t now;
  pthread_sigmask(SIG_SETMASK, nullptr, &now);
  for (int signal : kWatched) {
    EXPECT_EQ(sigismember(&now, signal), 0) << "signal " << signal << " still blocked";
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

}  // namespace
