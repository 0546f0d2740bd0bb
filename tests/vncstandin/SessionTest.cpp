#include "Session.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <ostream>

#include <vector>

#include "LogFilter.h"

namespace {

using TLines = std::vector<std::string>;

constexpr int KExited0 = 0;       // wait status of exit(0)
constexpr int KExited1 = 1 << 8;  // wait status of exit(1)
constexpr int KKilled = SIGKILL;  // wait status of death by SIGKILL

// Feeds Lines of x11vnc to a session; everything it wants written.
TLines Feed(TSession& session, const TLines& lines) {
  TLines written;
  for (const std::string& line : lines) {
    for (std::string& out : session.Line(line)) {
      written.push_back(std::move(out));
    }
  }
  return written;
}

const std::string KDialled = "21:03:08 reverse_connect: 127.0.0.1:-2011/127.0.0.1 OK";
const std::string KReady = "21:08:25 client_set_net: 127.0.0.1  0.0004";

TEST(Session, ClientConnectedFollowsTheHandshakeOnlyOnce) {
  TSession session("127.0.0.1", 2011, ":0");
  EXPECT_EQ(Feed(session, {KDialled, "21:08:25 Client Protocol Version 3.8"}),
            (TLines{KDialled, "21:08:25 Client Protocol Version 3.8"}));
  EXPECT_FALSE(session.ViewerCame());
  EXPECT_EQ(Feed(session, {KReady}), (TLines{KReady, "Client Connected"}));
  EXPECT_EQ(Feed(session, {KReady}), (TLines{KReady}));
  EXPECT_TRUE(session.ViewerCame());
}

TEST(Session, X11vncsOwnTextsArriveNeutral) {
  TSession session("127.0.0.1", 2011, ":0");
  const TLines written =
      Feed(session, {"x11vnc: client disconnected from 127.0.0.1", "a Client Connected line"});
  ASSERT_EQ(written.size(), 2u);
  for (const std::string& line : written) {
    EXPECT_FALSE(HoldsToolText(line)) << line;
  }
  EXPECT_FALSE(session.ViewerCame());
}

struct TEnding {
  const char* Name;
  TLines Lines;
  int WaitStatus;
  std::string Line;
  int ExitStatus;
};

void PrintTo(const TEnding& c, std::ostream* out) {
  *out << c.Name;
}

class SessionEndings : public testing::TestWithParam<TEnding> {};

TEST_P(SessionEndings, OneClosingLine) {
  TSession session("127.0.0.1", 2011, ":9");
  Feed(session, GetParam().Lines);
  TSessionEnd end = session.Ended(GetParam().WaitStatus);
  EXPECT_EQ(end.Line, GetParam().Line);
  EXPECT_EQ(end.ExitStatus, GetParam().ExitStatus);
  // Only the end of a viewer's session may make the tool stop and restart.
  EXPECT_EQ(end.Line.find("disconnected") != std::string::npos, GetParam().ExitStatus == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SessionEndings,
    testing::Values(
        TEnding{"ViewerCameAndWent",
                {KDialled, KReady, "viewer exited."},
                KExited0,
                "Client disconnected",
                0},
        TEnding{"ViewerCameX11vncKilled", {KDialled, KReady}, KKilled, "Client disconnected", 0},
        TEnding{"RepeaterDroppedUs",
                {KDialled, "connect_once: invalid password or early disconnect.  0"},
                KExited1,
                "OSXvnc-server: the repeater at 127.0.0.1:2011 closed the connection before a "
                "viewer came",
                1},
        TEnding{"ViewerLeftInTheHandshake",
                {KDialled, "21:08:25 Client Protocol Version 3.8",
                 "connect_once: invalid password or early disconnect.  0"},
                KExited1,
                "OSXvnc-server: a viewer came through the repeater at 127.0.0.1:2011 but left "
                "before the handshake finished",
                1},
        TEnding{"RepeaterUnreachable",
                {"connect_tcp: connection failed: Connection refused",
                 "exiting under -connect_or_exit"},
                KExited1,
                "OSXvnc-server: cannot reach the repeater at 127.0.0.1:2011",
                1},
        TEnding{"NoDisplay",
                {"XOpenDisplay(\":9\") failed."},
                KExited1,
                "OSXvnc-server: cannot open the X display :9",
                1},
        TEnding{"EndedEarly",
                {"x11vnc version: 0.9.16"},
                KExited1,
                "OSXvnc-server: x11vnc ended (exit status 1) before a viewer came",
                1},
        TEnding{"KilledEarly",
                {KDialled},
                KKilled,
                "OSXvnc-server: the repeater at 127.0.0.1:2011 closed the connection before a "
                "viewer came",
                1},
        TEnding{"KilledBeforeDial",
                {},
                KKilled,
                "OSXvnc-server: x11vnc ended (killed by signal 9) before a viewer came",
                1}),
    [](const testing::TestParamInfo<TEnding>& param) { return std::string(param.param.Name); });

}  // namespace
