/*
 * TSession turns x11vnc's log lines and the relay's handshake state into the lines the tool reads.
 * It records display and shared-memory failures as lines pass. "Client Connected" and the closing
 * "Client disconnected" lines are returned as they are. Every other line goes through NeutralLine,
 * so the tool's two texts appear nowhere else.
 */
#include "Session.h"

#include <sys/wait.h>

#include <cstdio>

#include "LogFilter.h"

namespace {

std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // The backslash is doubled, so an escape written here cannot be mistaken for a literal
    // backslash in the text.
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      char hex[5];
      // hex holds four characters and the NUL: byte 0x1b gives \x1b.
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string OwnLine(std::string_view Text) {
  // Escaping comes first, so NeutralLine sees the line exactly as it will be written.
  return NeutralLine("OSXvnc-server: " + Escaped(Text));
}

TSession::TSession(std::string Host, unsigned Port, std::string Display)
    : FHost(std::move(Host)), FPort(Port), FDisplay(std::move(Display)) {}

std::vector<std::string> TSession::Line(std::string_view X11vncLine) {
  switch (MarkOf(X11vncLine)) {
    case TX11vncMark::DisplayFailed:
      FDisplayFailed = true;
      break;
    case TX11vncMark::SharedMemoryFailed:
      FSharedMemoryFailed = true;
      break;
    case TX11vncMark::None:
      break;
  }
  // Marks are only recorded; the line itself always goes on, neutralised.
  return {NeutralLine(std::string(X11vncLine))};
}

std::optional<std::string> TSession::Handshake(THandshakeState State) {
  // FConnected makes the mark come only once, however often Finished is reported.
  if (State != THandshakeState::Finished || FConnected) {
    return std::nullopt;
  }
  FConnected = true;
  return "Client Connected";
}

std::string TSession::Repeater() const {
  return FHost + ":" + std::to_string(FPort);
}

TSessionEnd TSession::DialFailed() const {
  return {OwnLine("cannot reach the repeater at " + Repeater()), 1};
}

TSessionEnd TSession::Ended(int WaitStatus, bool ViewerCame, bool RepeaterClosed) const {
  // Order decides the case: a finished handshake wins over any failure x11vnc logged, and a
  // display failure wins over a viewer that came. A viewer ended after 30 s without a handshake
  // gives the timeout line with status 0.
  if (FConnected) {
    return {"Client disconnected", 0};
  }
  if (FDisplayFailed) {
    return {OwnLine("cannot open the X display " + FDisplay), 1};
  }
  if (ViewerCame && FTimedOutAfter > 0) {
    return {"Client disconnected: no handshake within " + std::to_string(FTimedOutAfter) + " s", 0};
  }
  if (ViewerCame) {
    return {"Client disconnected during the handshake", 0};
  }
  if (RepeaterClosed) {
    return {
        OwnLine("the repeater at " + Repeater() + " closed the connection before a viewer came"),
        1};
  }
  // Any status that is not a signal's is read with WEXITSTATUS.
  const std::string how = WIFSIGNALED(WaitStatus)
                              ? "killed by signal " + std::to_string(WTERMSIG(WaitStatus))
                              : "exit status " + std::to_string(WEXITSTATUS(WaitStatus));
  return {OwnLine("x11vnc ended (" + how + ") before a viewer came"), 1};
}
