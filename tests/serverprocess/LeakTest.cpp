/*
 * Runs 1000 start, poll and stop cycles of a TServerProcess on a hanging helper child and counts
 * events 0 and 1; each cycle must raise one of each, and the descriptor list and the child list
 * must end as they began.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProcessTestSupport.h"
#include "UServerProcess.h"

namespace {

TEST(ServerProcessLeaks, ManyStartStopCyclesLeaveNothingBehind) {
  const std::vector<int> before = testsupport::OpenDescriptors();
  TComponentPtr<TServerProcess> server(new TServerProcess(nullptr));
  int started = 0;
  int finished = 0;
  server->SetOnServerEvent([&](TObject&, std::int32_t event, std::string) {
    // A bool adds as 0 or 1, so only events 0 and 1 are counted and line events are ignored.
    started += event == 0;
    finished += event == 1;
  });
  const std::string command = testsupport::HelperCommand("hang");
  for (int i = 0; i < 1000; ++i) {
    server->Start(command);
    server->Poll();
    server->Stop();
  }
  EXPECT_EQ(started, 1000);
  EXPECT_EQ(finished, 1000);
  EXPECT_EQ(testsupport::OpenDescriptors(), before);
  EXPECT_TRUE(testsupport::NoChildLeft());
}

}  // namespace
