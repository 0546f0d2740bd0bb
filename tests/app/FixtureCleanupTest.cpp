// The window fixture's own cleanup ends only the servers that the window
// started. The server here leaves a process of its own behind and records
// its pid beside its own, as an ended server's recorded pid may name
// another process by the time the test ends.

#include <memory>
#include <optional>

#include "ProcessIdentity.h"
#include "WindowFixture.h"

namespace {

class FixtureCleanupTest : public WindowTest {
 protected:
  void TearDown() override {
    WindowTest::TearDown();
    if (FBystander) {
      EXPECT_TRUE(testsupport::RunsAs(FBystanderPid, *FBystander))
          << "the fixture's cleanup killed process " << FBystanderPid
          << ", which was not a server of the window";
      // Its own end, by its start time: it is no child of the test.
      testsupport::TKillGuard guard(FBystanderPid, *FBystander);
    }
  }

  int FBystanderPid = 0;
  std::optional<unsigned long long> FBystander;  // its start time
};

TEST_F(FixtureCleanupTest, SparesARecordedPidThatIsNoServerOfTheWindow) {
  WriteServer(
      "sleep 60 </dev/null >/dev/null 2>&1 &\n"
      "echo $! >> \"$dir/pids\"\n"
      "exec sleep 60");
  Press(*FForm->btnStartStop);
  ASSERT_TRUE(WaitUntil([&] { return ServerPids().size() == 2; }));
  FBystanderPid = ServerPids()[1];
  FBystander = testsupport::StartTime(FBystanderPid);
  ASSERT_TRUE(FBystander.has_value());
  ASSERT_TRUE(IsUncollectedChild(ServerPids()[0]));
  EXPECT_FALSE(IsUncollectedChild(FBystanderPid));
}

}  // namespace
