/*
 * Starts the repeater program and reads the two ports it prints, then opens test connections to
 * either of its sides. The server side only sends its ID block, while the viewer side first checks
 * the repeater's greeting. Send and Receive move exact byte counts under a 5000 deadline.
 */
#include "SessionTestSupport.h"

#include <stdexcept>

#include "IdBlock.h"
#include "Net.h"

namespace {

// Accepts only a line "Name N": any other line is thrown back in the message, and std::stoul
// throws when no number follows.
std::uint16_t PortFromLine(const std::string& Line, const std::string& Name) {
  if (!Line.starts_with(Name + " ")) {
    throw std::runtime_error("expected \"" + Name + " N\", got \"" + Line + "\"");
  }
  return static_cast<std::uint16_t>(std::stoul(Line.substr(Name.size() + 1)));
}

}  // namespace

std::string RepeaterPath() {
  return ZUDIDO_TEST_REPEATER;
}
std::string ViewerPath() {
  return ZUDIDO_TEST_VIEWER;
}

TRepeaterRun::TRepeaterRun(const std::string& Options, long MaxSeconds)
    : FProgram(std::make_unique<TProgramRun>("\"" + RepeaterPath() + "\" --max-seconds " +
                                             std::to_string(MaxSeconds) + " " + Options)) {
  // The server-port line must come before the viewer-port line, and each is awaited with
  // NextLine(5000).
  FServerPort = PortFromLine(FProgram->NextLine(5000), "server-port");
  FViewerPort = PortFromLine(FProgram->NextLine(5000), "viewer-port");
}

// No greeting is read here: the repeater's server side only receives the block.
TFileDescriptor TRepeaterRun::DialAsServer(const std::string& Digits) {
  TFileDescriptor socket = ConnectTo("127.0.0.1", FServerPort, DeadlineIn(5000));
  Send(socket.Get(), MakeIdBlock(Digits));
  return socket;
}

TFileDescriptor TRepeaterRun::JoinAsViewer(const std::string& Digits) {
  TFileDescriptor socket = ConnectTo("127.0.0.1", FViewerPort, DeadlineIn(5000));
  const std::string greeting = Receive(socket.Get(), RepeaterGreeting.size());
  if (greeting != RepeaterGreeting) {
    throw std::runtime_error("greeting " + Printable(greeting));
  }
  Send(socket.Get(), MakeIdBlock(Digits));
  return socket;
}

void Send(int Fd, const std::string& Text) {
  WriteAll(Fd, Text.data(), Text.size(), DeadlineIn(5000), "test send");
}

std::string Receive(int Fd, std::size_t Count) {
  std::string text(Count, '\0');
  ReadExact(Fd, text.data(), Count, DeadlineIn(5000), "test receive");
  return text;
}

// The result is negated, so a DiscardUntil that ended because the peer closed gives true.
bool ClosedWithin(int Fd, long TimeoutMs) {
  return !DiscardUntil(Fd, DeadlineIn(TimeoutMs));
}
