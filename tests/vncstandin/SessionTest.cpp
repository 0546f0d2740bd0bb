#include "Session.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <ostream>
#include <vector>

#include "LogFilter.h"

namespace {

using TLines = std::vector<std::string>;

// A wait status carries the exit code in its second byte, so exit(1) arrives as 256 and exit(0) as
// 0.
constexpr int KExited0 = 0;       // wait status of exit(0)
constexpr int KExited1 = 1 << 8;  // wait status of exit(1)
// Death by a signal puts the signal number in the low bits, with no core flag here, so the status
// equals SIGKILL itself.
constexpr int KKilled = SIGKILL;  // wait status of death by SIGKILL

// Feeds Lines of x11vnc to a session; everything it wants written.
TLines Feed(TSession& session, const TLines& lines) {
  // Gathers the output of every fed line in feeding order, moving each string out of the vector
  // that Line returned.
  TLines written;
  for (const std::string& line : lines) {
    for (std::string& out : session.Line(line)) {
      written.push_back(std::move(out));
    }
  }
  return written;
}

TEST(Session, ClientConnectedOnceTheHandshakeHasFinishedAndOnlyOnce) {
  TSession session("127.0.0.1", 2011, ":0");
  // Neither NoViewer nor Began produces a line. Only the first Finished yields the mark, and a
  // second Finished yields nothing while Connected stays true.
  EXPECT_EQ(session.Handshake(THandshakeState::NoViewer), std::nullopt);
  EXPECT_EQ(session.Handshake(THandshakeState::Began), std::nullopt);
  EXPECT_FALSE(session.Connected());
  EXPECT_EQ(session.Handshake(THandshakeState::Finished), "Client Connected");
  EXPECT_EQ(session.Handshake(THandshakeState::Finished), std::nullopt);
  EXPECT_TRUE(session.Connected());
}

// x11vnc's own lines never make the mark, whatever they say.
TEST(Session, X11vncsOwnTextsArriveNeutralAndMarkNothing) {
  TSession session("127.0.0.1", 2011, ":0");
  const TLines written =
      Feed(session, {"x11vnc: client disconnected from 127.0.0.1", "a Client Connected line",
                     "21:08:25 client_set_net: 127.0.0.1  0.0004"});
  // Each of the three lines comes back as exactly one written line, even the one that contains
  // "Client Connected" verbatim.
  ASSERT_EQ(written.size(), 3u);
  for (const std::string& line : written) {
    EXPECT_FALSE(HoldsToolText(line)) << line;
  }
  EXPECT_FALSE(session.Connected());
}

TEST(Session, SharedMemoryFailureIsNotedUntilTheNextRun) {
  TSession session("127.0.0.1", 2011, ":0");
  // The failure is recognised inside a timestamped line. NewRun clears the flag for the next
  // x11vnc run.
  Feed(session, {"16/12/2026 00:50:55 shmget(scanline) failed."});
  EXPECT_TRUE(session.SharedMemoryFailed());
  session.NewRun();
  EXPECT_FALSE(session.SharedMemoryFailed());
}

// One row of the table. Lines are fed first, then Finished is applied if set, then the deadline if
// TimedOut is positive, and finally Ended receives WaitStatus together with the two flags.
struct TEnding {
  const char* Name;
  TLines Lines;
  bool Finished;        // the handshake had finished
  bool ViewerCame;      // anything came from the viewer's side
  bool RepeaterClosed;  // the repeater ended the connection first
  int TimedOut;         // seconds of the handshake deadline that passed, 0 for none
  int WaitStatus;
  std::string Line;
  int ExitStatus;
};

void PrintTo(const TEnding& c, std::ostream* out) {
  *out << c.Name;
}

class SessionEndings : public testing::TestWithParam<TEnding> {};

TEST_P(SessionEndings, OneClosingLine) {
  const TEnding& c = GetParam();
  TSession session("127.0.0.1", 2011, ":9");
  Feed(session, c.Lines);
  if (c.Finished) {
    session.Handshake(THandshakeState::Finished);
  }
  if (c.TimedOut > 0) {
    session.HandshakeTimedOut(c.TimedOut);
  }
  // The order matters: Ended reads the state that the feeding, handshake and timeout steps have
  // left behind.
  TSessionEnd end = session.Ended(c.WaitStatus, c.ViewerCame, c.RepeaterClosed);
  EXPECT_EQ(end.Line, c.Line);
  EXPECT_EQ(end.ExitStatus, c.ExitStatus);
  // Every end of a viewer, and only that, may make the tool stop and
  // restart: no end without a viewer can make it dial in a loop.
  EXPECT_EQ(end.Line.find("disconnected") != std::string::npos, c.ViewerCame);
  EXPECT_EQ(end.Line.find("Client Connected"), std::string::npos);
}

// Rows with a viewer end in a "Client disconnected" line and status 0. Rows without one end in an
// "OSXvnc-server:" line and status 1. For example, TimedOut 30 yields "Client disconnected: no
// handshake within 30 s", and a SIGKILL status before any viewer is reported as "killed by signal
// 9".
INSTANTIATE_TEST_SUITE_P(
    Table, SessionEndings,
    testing::Values(
        TEnding{"ViewerCameAndWent",
                {"inetd viewer exited."},
                true,
                true,
                false,
                0,
                KExited0,
                "Client disconnected",
                0},
        TEnding{
            "ViewerCameX11vncKilled", {}, true, true, false, 0, KKilled, "Client disconnected", 0},
        TEnding{"ViewerCameRepeaterClosed",
                {},
                true,
                true,
                true,
                0,
                KExited0,
                "Client disconnected",
                0},
        TEnding{"ViewerLeftInTheHandshake",
                {"Client Protocol Version 3.8"},
                false,
                true,
                true,
                0,
                KExited0,
                "Client disconnected during the handshake",
                0},
        TEnding{"ViewerSilentPastTheDeadline",
                {},
                false,
                true,
                false,
                30,
                KExited0,
                "Client disconnected: no handshake within 30 s",
                0},
        TEnding{"RepeaterDroppedUs",
                {},
                false,
                false,
                true,
                0,
                KExited0,
                "OSXvnc-server: the repeater at 127.0.0.1:2011 closed the connection before a "
                "viewer came",
                1},
        TEnding{"NoDisplay",
                {"XOpenDisplay(\":9\") failed."},
                false,
                false,
                false,
                0,
                KExited1,
                "OSXvnc-server: cannot open the X display :9",
                1},
        TEnding{"EndedEarly",
                {"x11vnc version: 0.9.16"},
                false,
                false,
                false,
                0,
                KExited1,
                "OSXvnc-server: x11vnc ended (exit status 1) before a viewer came",
                1},
        TEnding{"KilledEarly",
                {},
                false,
                false,
                false,
                0,
                KKilled,
                "OSXvnc-server: x11vnc ended (killed by signal 9) before a viewer came",
                1}),
    [](const testing::TestParamInfo<TEnding>& param) { return std::string(param.param.Name); });

// Calling DialFailed twice gives the same line, and that line does not contain "disconnected".
TEST(Session, DialFailedIsNoDisconnection) {
  TSession session("127.0.0.1", 2011, ":0");
  EXPECT_EQ(session.DialFailed().Line,
            "OSXvnc-server: cannot reach the repeater at 127.0.0.1:2011");
  EXPECT_EQ(session.DialFailed().ExitStatus, 1);
}

struct TOwn {
  const char* Name;
  std::string Text;
  std::string Line;
};

void PrintTo(const TOwn& c, std::ostream* out) {
  *out << c.Name;
}

class OwnLines : public testing::TestWithParam<TOwn> {};

// Whatever the stand-in's own lines quote (a host, a display, a refused
// argument), they stay one line and never hold what the tool acts on.
TEST_P(OwnLines, OneLineNeutral) {
  // Every own line gets the "OSXvnc-server: " prefix. Control characters are escaped, so the text
  // can never split into a second line.
  const std::string line = OwnLine(GetParam().Text);
  EXPECT_EQ(line, GetParam().Line);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(line.find('\r'), std::string::npos);
  EXPECT_FALSE(HoldsToolText(line));
}

// The rows show the escaping rules. A backslash is doubled, and line feed, carriage return and tab
// become \n, \r and \t, while ESC and DEL become \x1b and \x7f. "disconnected" is capitalised and
// "Connected" is lowercased, so "x\ndisconnected" comes out as x\nDisconnected on one line.
INSTANTIATE_TEST_SUITE_P(
    Table, OwnLines,
    testing::Values(TOwn{"Plain", "cannot reach the repeater at r.example.org:2011",
                         "OSXvnc-server: cannot reach the repeater at r.example.org:2011"},
                    TOwn{"HostDisconnected", "cannot reach the repeater at disconnected.test:2011",
                         "OSXvnc-server: cannot reach the repeater at Disconnected.test:2011"},
                    TOwn{"LineFeedThenDisconnected", "unknown option \"x\ndisconnected\"",
                         "OSXvnc-server: unknown option \"x\\nDisconnected\""},
                    TOwn{"CarriageReturnTabEscape", "a\rb\tc\x1b[0m",
                         "OSXvnc-server: a\\rb\\tc\\x1b[0m"},
                    TOwn{"Backslash", "a\\nb", "OSXvnc-server: a\\\\nb"},
                    TOwn{"Delete", std::string("x\x7fy"), "OSXvnc-server: x\\x7fy"},
                    TOwn{"ClientConnected", "display Client Connected:0",
                         "OSXvnc-server: display Client connected:0"}),
    [](const testing::TestParamInfo<TOwn>& param) { return std::string(param.param.Name); });

}  // namespace
