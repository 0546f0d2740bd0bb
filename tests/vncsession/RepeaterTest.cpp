// The test repeater by itself: raw connections of the test on both sides.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "IdBlock.h"
#include "Net.h"
#include "SessionTestSupport.h"

namespace {

// One of the four orders: which side arrives first and which end hangs up.
struct TRelayCase {
  const char* Name;
  bool ServerFirst;   // which side reaches the repeater first
  bool ServerCloses;  // which end hangs up at the end
};

// Lets GoogleTest print the case's name rather than its raw bytes.
void PrintTo(const TRelayCase& c, std::ostream* out) {
  *out << c.Name;
}

class RepeaterRelay : public testing::TestWithParam<TRelayCase> {};

// Pairing whichever side comes first, the held bytes first, bytes both ways
// (more than any one read), and one hang-up closing both ends.
TEST_P(RepeaterRelay, PairsByIdRelaysBothWaysAndClosesBothEnds) {
  const TRelayCase& c = GetParam();
  TRepeaterRun repeater;
  TFileDescriptor server, viewer;
  if (c.ServerFirst) {
    server = repeater.DialAsServer("4711");
    // x11vnc sends its ProtocolVersion before any viewer has come.
    Send(server.Get(), "RFB 003.008\n");
    repeater.Program().WaitForLine("server-id ID:4711", 5000);
    viewer = repeater.JoinAsViewer("4711");
  } else {
    viewer = repeater.JoinAsViewer("4711");
    repeater.Program().WaitForLine("viewer-id ID:4711", 5000);
    server = repeater.DialAsServer("4711");
    Send(server.Get(), "RFB 003.008\n");
  }
  repeater.Program().WaitForLine("paired ID:4711", 5000);
  // 12 is the length of "RFB 003.008\n".
  EXPECT_EQ(Receive(viewer.Get(), 12), "RFB 003.008\n");

  Send(viewer.Get(), "RFB 003.008\n");
  EXPECT_EQ(Receive(server.Get(), 12), "RFB 003.008\n");

  // 3 MiB is far more than the repeater's 64 KiB chunk, so the relay has to go through many reads,
  // each waiting for its peer's queue to empty. The pattern i*7 + i/65536 differs between 64 KiB
  // blocks: byte 0 is 0 and byte 65536 is 1. A block that is lost, repeated or reordered therefore
  // changes the result.
  std::string big(3 << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) {
    big[i] = static_cast<char>(i * 7 + i / 65536);
  }
  Send(server.Get(), big);
  EXPECT_EQ(Receive(viewer.Get(), big.size()), big);

  // References, so that Close acts on the test's own descriptor.
  TFileDescriptor& leaving = c.ServerCloses ? server : viewer;
  TFileDescriptor& staying = c.ServerCloses ? viewer : server;
  leaving.Close();
  // The other end being closed shows that one hang-up ended the pair.
  EXPECT_TRUE(ClosedWithin(staying.Get(), 5000)) << "the other end stayed open";
  repeater.Program().WaitForLine("closed ID:4711", 5000);
}

INSTANTIATE_TEST_SUITE_P(Orders, RepeaterRelay,
                         testing::Values(TRelayCase{"ServerFirstServerCloses", true, true},
                                         TRelayCase{"ServerFirstViewerCloses", true, false},
                                         TRelayCase{"ViewerFirstServerCloses", false, true},
                                         TRelayCase{"ViewerFirstViewerCloses", false, false}),
                         [](const auto& test) { return std::string(test.param.Name); });

TEST(Repeater, PrintsItsPortsFirstAndListensOnLoopbackOnly) {
  TRepeaterRun repeater;
  EXPECT_NE(repeater.ServerPort(), repeater.ViewerPort());
  EXPECT_EQ(repeater.Program().Lines().at(0),
            "server-port " + std::to_string(repeater.ServerPort()));
  EXPECT_EQ(repeater.Program().Lines().at(1),
            "viewer-port " + std::to_string(repeater.ViewerPort()));
  // Bound to 127.0.0.1, so another loopback address of the host is refused.
  EXPECT_THROW(ConnectTo("127.0.0.2", repeater.ServerPort(), DeadlineIn(2000)), ENet);
  EXPECT_THROW(ConnectTo("127.0.0.2", repeater.ViewerPort(), DeadlineIn(2000)), ENet);
}

TEST(Repeater, DifferentIdsStayApart) {
  TRepeaterRun repeater;
  TFileDescriptor viewer = repeater.JoinAsViewer("2");
  TFileDescriptor stranger = repeater.DialAsServer("1");
  // Held for ID 1, these bytes must never reach the viewer of ID 2.
  Send(stranger.Get(), "wrong");
  repeater.Program().WaitForLine("server-id ID:1", 5000);
  TFileDescriptor server = repeater.DialAsServer("2");
  Send(server.Get(), "right");
  const std::string paired = repeater.Program().WaitForLine("paired ID:2", 5000);
  // Exactly five bytes are read, so "right" arrives alone, without "wrong".
  EXPECT_EQ(Receive(viewer.Get(), 5), "right");
  // No line may pair ID 1.
  for (const std::string& line : repeater.Program().Lines()) {
    EXPECT_EQ(line.find("paired ID:1"), std::string::npos) << line;
  }
}

TEST(Repeater, NewServerOfAWaitingIdReplacesTheOld) {
  TRepeaterRun repeater;
  TFileDescriptor first = repeater.DialAsServer("9");
  repeater.Program().WaitForLine("server-id ID:9", 5000);
  TFileDescriptor second = repeater.DialAsServer("9");
  Send(second.Get(), "second");
  // The new server's block completes while the old one is waiting, so the old one is closed.
  repeater.Program().WaitForLine("replaced ID:9 server", 5000);
  EXPECT_TRUE(ClosedWithin(first.Get(), 5000));
  TFileDescriptor viewer = repeater.JoinAsViewer("9");
  // What the newer server sent while held reaches the viewer first.
  EXPECT_EQ(Receive(viewer.Get(), 6), "second");
}

// Each line is what --drop-unpaired-ms does to a connection never paired.
TEST(Repeater, DropsUnpairedConnectionsAfterTheGivenTime) {
  TRepeaterRun repeater("--drop-unpaired-ms 400");
  TFileDescriptor server = repeater.DialAsServer("5");
  const long idAt = EventTime(repeater.Program().WaitForLine("server-id ID:5", 5000));
  EXPECT_TRUE(ClosedWithin(server.Get(), 5000)) << "the held server was not dropped";
  const long droppedAt = EventTime(repeater.Program().WaitForLine("dropped ID:5 server", 5000));
  // The drop timer starts when the connection is accepted, which is before the ID event. The gap
  // measured from that event can therefore fall short of 400 ms, and 300 leaves room for that.
  EXPECT_GE(droppedAt - idAt, 300) << "dropped before its time was up";

  // One that never sends its block goes the same way.
  TFileDescriptor silent = ConnectTo("127.0.0.1", repeater.ServerPort(), DeadlineIn(5000));
  EXPECT_TRUE(ClosedWithin(silent.Get(), 5000));
  repeater.Program().WaitForLine("dropped server", 5000);
}

TEST(Repeater, HoldsUnpairedConnectionsWithoutTheOption) {
  TRepeaterRun repeater;
  TFileDescriptor server = repeater.DialAsServer("5");
  // No option was given, so the connection is still open 700 ms later.
  EXPECT_FALSE(ClosedWithin(server.Get(), 700));
}

struct TBlockCase {
  const char* Name;
  std::string Block;  // padded to the block's size with NUL bytes
  bool FromServer;
};

void PrintTo(const TBlockCase& c, std::ostream* out) {
  *out << c.Name;
}

class RepeaterBadBlock : public testing::TestWithParam<TBlockCase> {};

TEST_P(RepeaterBadBlock, IsLoggedAndClosed) {
  const TBlockCase& c = GetParam();
  TRepeaterRun repeater;
  TFileDescriptor socket = ConnectTo(
      "127.0.0.1", c.FromServer ? repeater.ServerPort() : repeater.ViewerPort(), DeadlineIn(5000));
  if (!c.FromServer) {
    // A viewer is sent the greeting first, and the test takes it off the socket before sending the
    // block.
    Receive(socket.Get(), RepeaterGreeting.size());
  }
  std::string block = c.Block;
  // The block is padded with NUL bytes to its full size, so the repeater parses it rather than
  // waiting for more.
  block.resize(IdBlockSize, '\0');
  Send(socket.Get(), block);
  EXPECT_TRUE(ClosedWithin(socket.Get(), 5000));
  const std::string side = c.FromServer ? "server" : "viewer";
  repeater.Program().WaitForLine("bad-block " + side + " " + Printable(block), 5000);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, RepeaterBadBlock,
    testing::Values(TBlockCase{"NoPrefix", "4711", true}, TBlockCase{"LowerCase", "id:4711", true},
                    TBlockCase{"NoDigits", "ID:", true}, TBlockCase{"Letter", "ID:47a1", true},
                    TBlockCase{"Blank", "ID:4711 ", true},
                    TBlockCase{"JunkAfterPadding", std::string("ID:1\0\0x", 7), true},
                    TBlockCase{"ViewerNoPrefix", "XX:4711", false},
                    TBlockCase{"ViewerRfbVersion", "RFB 003.008\n", false}),
    [](const auto& test) { return std::string(test.param.Name); });

TEST(Repeater, BlockCutShortIsLogged) {
  TRepeaterRun repeater;
  {
    TFileDescriptor socket = ConnectTo("127.0.0.1", repeater.ServerPort(), DeadlineIn(5000));
    // The socket closes at the end of this scope, before the whole block has come, so the repeater
    // logs a short block.
    Send(socket.Get(), "ID:47");
  }
  repeater.Program().WaitForLine("short-block server \"ID:47\"", 5000);
}

TEST(Repeater, EndsAfterMaxSecondsAndClosesItsPorts) {
  TProgramRun program("\"" + RepeaterPath() + "\" --max-seconds 1");
  program.NextLine(5000);
  // The second line is "viewer-port N", and substr(12) skips the 12 characters of "viewer-port ".
  const auto port = static_cast<std::uint16_t>(std::stoul(program.NextLine(5000).substr(12)));
  ASSERT_EQ(program.WaitForExit(5000), 0);
  // The line was written before the program exited, so it is already in the pipe.
  program.WaitForLine("end max-seconds", 1000);
  // Once the program has ended, nothing listens on its port.
  EXPECT_THROW(ConnectTo("127.0.0.1", port, DeadlineIn(2000)), ENet);
}

class RepeaterStopSignal : public testing::TestWithParam<int> {};

TEST_P(RepeaterStopSignal, EndsAndClosesHeldConnections) {
  TRepeaterRun repeater;
  TFileDescriptor server = repeater.DialAsServer("3");
  repeater.Program().WaitForLine("server-id ID:3", 5000);
  repeater.Program().Signal(GetParam());
  // A stop signal ends Run normally, so main returns 0.
  EXPECT_EQ(repeater.Program().WaitForExit(5000), 0);
  EXPECT_TRUE(ClosedWithin(server.Get(), 2000));
}

INSTANTIATE_TEST_SUITE_P(Signals, RepeaterStopSignal, testing::Values(SIGTERM, SIGINT),
                         [](const auto& test) { return std::string(sigabbrev_np(test.param)); });

TEST(Repeater, RefusesBadOptions) {
  // In turn: a port that is not a number, a value below the minimum of 1, an unknown option, and
  // an option with no value.
  for (const char* options : {"--server-port x", "--max-seconds 0", "--bogus 1", "--viewer-port"}) {
    TProgramRun program("\"" + RepeaterPath() + "\" " + options);
    EXPECT_EQ(program.WaitForExit(5000), 1) << options;
    const std::string error = program.Stderr();
    EXPECT_TRUE(error.starts_with("test_repeater: ")) << error;
    // The only line feed is the last character, so the message is exactly one line.
    EXPECT_EQ(error.find('\n'), error.size() - 1) << "not one line: " << error;
  }
}

}  // namespace
