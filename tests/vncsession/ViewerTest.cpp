// The test viewer through the test repeater, against an RFB server of the
// test's own that dials the repeater's server port as x11vnc does; and the
// viewer's client one update at a time, as the benchmarks use it, against
// a server of the test's own on a socket pair.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "IdBlock.h"
#include "Net.h"
#include "ProcessTestSupport.h"
#include "RfbClient.h"
#include "SessionTestSupport.h"

namespace {

constexpr std::uint16_t Width = 4;
constexpr std::uint16_t Height = 3;

std::string U16(unsigned value) {
  return {static_cast<char>(value >> 8), static_cast<char>(value & 0xff)};
}

std::string U32(std::uint32_t value) {
  return U16(value >> 16) + U16(value & 0xffff);
}

std::string RfbString(const std::string& text) {
  return U32(static_cast<std::uint32_t>(text.size())) + text;
}

std::string Rect(unsigned x, unsigned y, unsigned w, unsigned h, std::int32_t encoding) {
  return U16(x) + U16(y) + U16(w) + U16(h) + U32(static_cast<std::uint32_t>(encoding));
}

// A colour per pixel that tells both the place and the channel order apart.
std::uint8_t Red(unsigned x, unsigned) {
  return static_cast<std::uint8_t>(10 + x * 50);
}
std::uint8_t Green(unsigned, unsigned y) {
  return static_cast<std::uint8_t>(20 + y * 70);
}
std::uint8_t Blue(unsigned x, unsigned y) {
  return static_cast<std::uint8_t>(250 - x * 10 - y);
}

// Rows y0 .. y0+h-1 of the frame, in the pixel format the viewer asks for.
std::string RawRows(unsigned y0, unsigned h) {
  std::string bytes;
  for (unsigned y = y0; y < y0 + h; ++y) {
    for (unsigned x = 0; x < Width; ++x) {
      bytes += {static_cast<char>(Blue(x, y)), static_cast<char>(Green(x, y)),
                static_cast<char>(Red(x, y)), '\0'};
    }
  }
  return bytes;
}

struct TVersionCase {
  const char* Name;
  std::string Offered;   // the server's ProtocolVersion
  std::string Expected;  // the viewer's answer
};

// The server's side of the handshake up to ServerInit, as the version says.
void ServerHandshake(int fd, const TVersionCase& version) {
  Send(fd, version.Offered);
  ASSERT_EQ(Receive(fd, 12), version.Expected);
  if (version.Expected == "RFB 003.003\n") {
    Send(fd, U32(1));
  } else {
    Send(fd, std::string{2, 2, 1});  // VNC authentication and None: None must be chosen
    ASSERT_EQ(Receive(fd, 1), std::string(1, 1));
    if (version.Expected == "RFB 003.008\n") {
      Send(fd, U32(0));
    }
  }
  ASSERT_EQ(Receive(fd, 1), std::string(1, 1)) << "ClientInit does not ask to share";
  Send(fd, U16(Width) + U16(Height) + std::string(16, '\0') + RfbString("ID:4711"));
}

// What the viewer must send after ServerInit.
void ReceiveFrameRequest(int fd) {
  const std::string expectedFormat{0,  0,
                                   0,  0,
                                   32, 24,
                                   0,  1,
                                   0,  static_cast<char>(255),
                                   0,  static_cast<char>(255),
                                   0,  static_cast<char>(255),
                                   16, 8,
                                   0,  0,
                                   0,  0};
  ASSERT_EQ(Receive(fd, 20), expectedFormat) << "SetPixelFormat";
  const std::string header = Receive(fd, 4);
  ASSERT_EQ(header[0], 2) << "SetEncodings";
  const unsigned count =
      unsigned{static_cast<unsigned char>(header[2])} << 8 | static_cast<unsigned char>(header[3]);
  ASSERT_EQ(Receive(fd, 4 * count), U32(0)) << "only Raw";
  ASSERT_EQ(Receive(fd, 10), (std::string{3, 0} + U16(0) + U16(0) + U16(Width) + U16(Height)));
}

void PrintTo(const TVersionCase& c, std::ostream* out) {
  *out << c.Name;
}

class ViewerVersions : public testing::TestWithParam<TVersionCase> {};

// The whole road: the repeater's greeting and ID block, the handshake, and
// a frame sent in two updates with everything a server may mix in.
TEST_P(ViewerVersions, ReadsTheNameAndTheWholeFrameThroughTheRepeater) {
  testsupport::TTempDir folder;
  const std::string frame = folder.Path() + "/frame.ppm";
  TRepeaterRun repeater;
  TProgramRun viewer("\"" + ViewerPath() + "\" --port " + std::to_string(repeater.ViewerPort()) +
                     " --id 4711 --hold-ms 300 --timeout-ms 5000 --frame \"" + frame + "\"");
  TFileDescriptor server = repeater.DialAsServer("4711");
  const int fd = server.Get();
  ServerHandshake(fd, GetParam());
  ReceiveFrameRequest(fd);
  if (HasFatalFailure()) {
    return;
  }

  // The top two rows, behind a bell and a cursor the viewer did not ask for.
  Send(fd, std::string{2} + std::string{0, 0} + U16(2) + Rect(0, 0, 2, 1, -239) +
               std::string(2 * 4 + 1, '\x55') + Rect(0, 0, Width, 2, 0) + RawRows(0, 2));
  ASSERT_EQ(Receive(fd, 10), (std::string{3, 1} + U16(0) + U16(0) + U16(Width) + U16(Height)))
      << "the next request is not incremental";
  // The last row, behind a colour map entry and cut text, in an update
  // that ends with LastRect instead of a count.
  Send(fd, std::string{1, 0} + U16(0) + U16(1) + std::string(6, '\x11') + std::string{3, 0, 0, 0} +
               RfbString("cut") + std::string{0, 0} + U16(0xffff) + Rect(0, 2, Width, 1, 0) +
               RawRows(2, 1) + Rect(0, 0, 0, 0, -224));

  EXPECT_TRUE(ClosedWithin(fd, 5000)) << "the viewer did not leave";
  ASSERT_EQ(viewer.WaitForExit(5000), 0) << viewer.Stderr();
  std::vector<std::string> lines;
  try {
    for (;;) {
      lines.push_back(viewer.NextLine(1000));
    }
  } catch (const std::runtime_error&) {
  }
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[0].starts_with("handshake-done ")) << lines[0];
  EXPECT_EQ(lines[1], "desktop-name ID:4711");
  EXPECT_EQ(lines[2], "framebuffer 4x3");
  EXPECT_EQ(lines[3], "frame 4x3 written");

  std::ifstream file(frame, std::ios::binary);
  const std::string ppm{std::istreambuf_iterator<char>(file), {}};
  std::string expected = "P6\n4 3\n255\n";
  for (unsigned y = 0; y < Height; ++y) {
    for (unsigned x = 0; x < Width; ++x) {
      expected += {static_cast<char>(Red(x, y)), static_cast<char>(Green(x, y)),
                   static_cast<char>(Blue(x, y))};
    }
  }
  EXPECT_EQ(ppm, expected);
  repeater.Program().WaitForLine("closed ID:4711", 5000);
}

// After the frame, the key it is given: pressed, then released.
TEST(Viewer, TypesTheKeyItIsGivenAfterTheFrame) {
  TRepeaterRun repeater;
  TProgramRun viewer("\"" + ViewerPath() + "\" --port " + std::to_string(repeater.ViewerPort()) +
                     " --id 4711 --keysym 8364 --hold-ms 300 --timeout-ms 5000");
  TFileDescriptor server = repeater.DialAsServer("4711");
  const int fd = server.Get();
  ServerHandshake(fd, {"V38", "RFB 003.008\n", "RFB 003.008\n"});
  ReceiveFrameRequest(fd);
  if (HasFatalFailure()) {
    return;
  }
  Send(fd, std::string{0, 0} + U16(1) + Rect(0, 0, Width, Height, 0) + RawRows(0, Height));
  EXPECT_EQ(Receive(fd, 16),
            (std::string{4, 1, 0, 0} + U32(0x20ac) + std::string{4, 0, 0, 0} + U32(0x20ac)));
  EXPECT_TRUE(ClosedWithin(fd, 5000)) << "the viewer did not leave";
  ASSERT_EQ(viewer.WaitForExit(5000), 0) << viewer.Stderr();
  viewer.WaitForLine("key-sent 8364", 1000);
}

INSTANTIATE_TEST_SUITE_P(Versions, ViewerVersions,
                         testing::Values(TVersionCase{"V38", "RFB 003.008\n", "RFB 003.008\n"},
                                         TVersionCase{"V37", "RFB 003.007\n", "RFB 003.007\n"},
                                         TVersionCase{"V33", "RFB 003.003\n", "RFB 003.003\n"},
                                         TVersionCase{"Apple3889", "RFB 003.889\n",
                                                      "RFB 003.008\n"}),
                         [](const auto& test) { return std::string(test.param.Name); });

struct TFailureCase {
  const char* Name;
  void (*Serve)(int fd);
  const char* Message;  // what the viewer's one line must hold
};

void ServeUntilFrameRequest(int fd) {
  ServerHandshake(fd, {"", "RFB 003.008\n", "RFB 003.008\n"});
  ReceiveFrameRequest(fd);
}

const TFailureCase FailureCases[] = {
    {"NoneNotOffered38",
     [](int fd) {
       Send(fd, "RFB 003.008\n");
       Receive(fd, 12);
       Send(fd, std::string{2, 2, 16});
     },
     "security type None not offered: the server offers 2, 16"},
    {"NoneNotOffered33",
     [](int fd) {
       Send(fd, "RFB 003.003\n");
       Receive(fd, 12);
       Send(fd, U32(2));
     },
     "security type None not offered: the server wants type 2"},
    {"Refused37",
     [](int fd) {
       Send(fd, "RFB 003.007\n");
       Receive(fd, 12);
       Send(fd, std::string(1, '\0') + RfbString("too many viewers"));
     },
     "the server refused the connection: too many viewers"},
    {"SecurityFailed38",
     [](int fd) {
       Send(fd, "RFB 003.008\n");
       Receive(fd, 12);
       Send(fd, std::string{1, 1});
       Receive(fd, 1);
       Send(fd, U32(1) + RfbString("nope"));
     },
     "the server refused security type None: nope"},
    {"NotRfb", [](int fd) { Send(fd, "HTTP/1.0 200"); }, "not an RFB 3.x server"},
    {"HangsUp",
     [](int fd) {
       Send(fd, "RFB 003.008\n");
       ::shutdown(fd, SHUT_RDWR);
     },
     // Closed or reset: the repeater may close the viewer's end with its
     // ProtocolVersion still unread.
     "reading the number of security types: "},
    {"Silent", [](int) {}, "reading the server's ProtocolVersion: timed out"},
    {"NotRaw",
     [](int fd) {
       ServeUntilFrameRequest(fd);
       Send(fd, std::string{0, 0} + U16(1) + Rect(0, 0, Width, Height, 5));
     },
     "the server sent encoding 5, not Raw as asked"},
    {"RectangleOutside",
     [](int fd) {
       ServeUntilFrameRequest(fd);
       Send(fd, std::string{0, 0} + U16(1) + Rect(1, 2, Width, 1, 0));
     },
     "a rectangle outside the frame: 4x1 at 1,2"},
};

void PrintTo(const TFailureCase& c, std::ostream* out) {
  *out << c.Name;
}

class ViewerFailures : public testing::TestWithParam<TFailureCase> {};

TEST_P(ViewerFailures, SayWhatWentWrongInOneLineAndExit1) {
  TRepeaterRun repeater;
  TProgramRun viewer("\"" + ViewerPath() + "\" --port " + std::to_string(repeater.ViewerPort()) +
                     " --id 12 --timeout-ms 1500");
  TFileDescriptor server = repeater.DialAsServer("12");
  // Served only once paired: a server that hangs up before is never paired.
  repeater.Program().WaitForLine("paired ID:12", 5000);
  GetParam().Serve(server.Get());
  // The server stays until the viewer has gone, so that the failure is
  // the viewer's own finding, not a closed connection.
  EXPECT_EQ(viewer.WaitForExit(10000), 1);
  server.Close();
  const std::string error = viewer.Stderr();
  EXPECT_TRUE(error.starts_with("test_viewer: ")) << error;
  EXPECT_NE(error.find(GetParam().Message), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), error.size() - 1) << "not one line: " << error;
}

INSTANTIATE_TEST_SUITE_P(Servers, ViewerFailures, testing::ValuesIn(FailureCases),
                         [](const auto& test) { return std::string(test.param.Name); });

TEST(Viewer, NoRepeaterIsAClearFailure) {
  // A port that was just free: nothing listens there any more.
  std::uint16_t port = 0;
  {
    TFileDescriptor listener = ListenLoopback(0);
    port = LocalPort(listener.Get());
  }
  TProgramRun viewer("\"" + ViewerPath() + "\" --port " + std::to_string(port) + " --id 1");
  EXPECT_EQ(viewer.WaitForExit(5000), 1);
  EXPECT_EQ(viewer.Stderr(),
            "test_viewer: connect 127.0.0.1:" + std::to_string(port) + ": Connection refused\n");
}

TEST(Viewer, RefusesAPeerThatIsNoRepeater) {
  TFileDescriptor listener = ListenLoopback(0);
  TProgramRun viewer("\"" + ViewerPath() + "\" --port " +
                     std::to_string(LocalPort(listener.Get())) + " --id 1 --timeout-ms 3000");
  // A VNC server listening where the repeater should be.
  TFileDescriptor peer = AcceptBefore(listener.Get(), DeadlineIn(5000));
  Send(peer.Get(), "RFB 003.008\n");
  EXPECT_EQ(viewer.WaitForExit(5000), 1);
  EXPECT_NE(viewer.Stderr().find("the repeater's greeting is \"RFB 003.008\\x0a\""),
            std::string::npos);
}

TEST(Viewer, RefusesBadOptions) {
  for (const char* options : {"--id 1", "--port 5900", "--port 0 --id 1", "--port 1 --id 1a",
                              "--port 1 --id 1 --hold-ms -1", "--port 1 --id 1 --frame"}) {
    TProgramRun viewer("\"" + ViewerPath() + "\" " + options);
    EXPECT_EQ(viewer.WaitForExit(5000), 1) << options;
    const std::string error = viewer.Stderr();
    EXPECT_TRUE(error.starts_with("test_viewer: ")) << options << ": " << error;
    EXPECT_EQ(error.find('\n'), error.size() - 1) << options << ": not one line: " << error;
  }
}

// The client over one end of a socket pair, the test's server on the other,
// past the handshake; what the server sends is written ahead, since it
// fits the pair's buffer.
struct TClientPair {
  TClientPair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
      throw std::runtime_error("socketpair failed");
    }
    Server = TFileDescriptor(fds[1]);
    Client = std::make_unique<TRfbClient>(TFileDescriptor(fds[0]), 2000);
    Send(Server.Get(), "RFB 003.008\n" + std::string{1, 1} + U32(0) + U16(6) + U16(4) +
                           std::string(16, '\0') + RfbString("ID:1"));
    Client->Handshake();
    Receive(Server.Get(), 12 + 1 + 1);  // ProtocolVersion, the type chosen, ClientInit
  }

  // RRE and Raw asked for; what the client sent for it read, so that the
  // server can close its end without resetting the connection.
  void AskForRreAndRaw() {
    Client->AskFor({TEncoding::RRE, TEncoding::Raw});
    Receive(Server.Get(), 20 + 12);
  }

  TFileDescriptor Server;
  std::unique_ptr<TRfbClient> Client;
};

std::string Pixel(std::uint32_t rgb) {
  return {static_cast<char>(rgb), static_cast<char>(rgb >> 8), static_cast<char>(rgb >> 16), '\0'};
}

TEST(RfbClient, AsksForTheEncodingsInTheOrderGiven) {
  TClientPair pair;
  pair.Client->AskFor({TEncoding::RRE, TEncoding::Raw, TEncoding::RichCursor});
  pair.Client->RequestUpdate(true, 6, 4);
  EXPECT_EQ(Receive(pair.Server.Get(), 20).substr(0, 4), (std::string{0, 0, 0, 0}))
      << "SetPixelFormat";
  EXPECT_EQ(Receive(pair.Server.Get(), 16),
            (std::string{2, 0} + U16(3) + U32(2) + U32(0) + U32(0xffffff11)));
  EXPECT_EQ(Receive(pair.Server.Get(), 10),
            (std::string{3, 1} + U16(0) + U16(0) + U16(6) + U16(4)));
}

// RRE's subrectangles stand relative to their rectangle; a Raw rectangle
// in the same update; what is not painted keeps what it had.
TEST(RfbClient, PaintsRreAndRawRectanglesOfOneUpdate) {
  TClientPair pair;
  pair.AskForRreAndRaw();
  constexpr std::uint32_t Bg = 0x102030, A = 0xaa0000, G = 0x00bb00;
  std::string raw;
  for (std::uint32_t x = 0; x < 6; ++x) {
    raw += Pixel(0x010203 * (x + 1));
  }
  Send(pair.Server.Get(), std::string{2} +  // a bell first
                              std::string{0, 0} + U16(2) + Rect(0, 0, 6, 1, 0) + raw +
                              Rect(1, 1, 4, 3, 2) + U32(2) + Pixel(Bg) + Pixel(A) + U16(0) +
                              U16(0) + U16(1) + U16(1) + Pixel(G) + U16(2) + U16(1) + U16(2) +
                              U16(2));
  TFrame frame(6, 4);
  frame.Pixels.back() = 0x777777;
  const std::vector<TRect> rects = pair.Client->ReadUpdate(frame);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ((std::vector<unsigned>{rects[0].X, rects[0].Y, rects[0].W, rects[0].H}),
            (std::vector<unsigned>{0, 0, 6, 1}));
  EXPECT_EQ((std::vector<unsigned>{rects[1].X, rects[1].Y, rects[1].W, rects[1].H}),
            (std::vector<unsigned>{1, 1, 4, 3}));
  const std::vector<std::uint32_t> expected = {
      0x010203, 0x020406, 0x030609, 0x04080c, 0x050a0f, 0x060c12,  //
      0,        A,        Bg,       Bg,       Bg,       0,         //
      0,        Bg,       Bg,       G,        G,        0,         //
      0,        Bg,       Bg,       G,        G,        0x777777};
  EXPECT_EQ(frame.Pixels, expected);
}

struct TUpdateFailure {
  const char* Name;
  std::string Update;  // after the FramebufferUpdate header of one rectangle
  const char* Message;
};

void PrintTo(const TUpdateFailure& c, std::ostream* out) {
  *out << c.Name;
}

class RfbClientUpdateFailures : public testing::TestWithParam<TUpdateFailure> {};

TEST_P(RfbClientUpdateFailures, NameWhatTheServerSent) {
  TClientPair pair;
  pair.AskForRreAndRaw();
  Send(pair.Server.Get(), std::string{0, 0} + U16(1) + GetParam().Update);
  pair.Server.Close();
  TFrame frame(6, 4);
  try {
    pair.Client->ReadUpdate(frame);
    ADD_FAILURE() << "no failure";
  } catch (const ENet& error) {
    EXPECT_EQ(std::string(error.what()), GetParam().Message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Updates, RfbClientUpdateFailures,
    testing::Values(TUpdateFailure{"NotAsked", Rect(0, 0, 1, 1, 5),
                                   "the server sent encoding 5, not RRE or Raw as asked"},
                    TUpdateFailure{"RreOutsideTheFrame", Rect(2, 1, 5, 1, 2),
                                   "a rectangle outside the frame: 5x1 at 2,1"},
                    // Inside the frame, but not inside its rectangle.
                    TUpdateFailure{"SubrectangleOutside",
                                   Rect(1, 1, 4, 3, 2) + U32(1) + Pixel(0) + Pixel(1) + U16(3) +
                                       U16(0) + U16(2) + U16(1),
                                   "an RRE subrectangle outside its rectangle: 2x1 at 3,0 in 4x3"},
                    TUpdateFailure{"ShortRre", Rect(0, 0, 1, 1, 2) + U32(1) + Pixel(0),
                                   "reading an RRE subrectangle: connection closed"}),
    [](const auto& test) { return std::string(test.param.Name); });

}  // namespace
