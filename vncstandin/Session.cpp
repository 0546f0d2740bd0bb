#include "Session.h"

#include <sys/wait.h>

#include "LogFilter.h"

std::string OwnLine(std::string_view Text) {
  return "OSXvnc-server: " + std::string(Text);
}

TSession::TSession(std::string Host, unsigned Port, std::string Display)
    : FHost(std::move(Host)), FPort(Port), FDisplay(std::move(Display)) {}

std::vector<std::string> TSession::Line(std::string_view X11vncLine) {
  std::vector<std::string> lines = {NeutralLine(std::string(X11vncLine))};
  switch (MarkOf(X11vncLine)) {
    case TX11vncMark::Dialled:
      FDialled = true;
      break;
    case TX11vncMark::ViewerBegan:
      FViewerBegan = true;
      break;
    case TX11vncMark::ViewerReady:
      // Once per run: x11vnc serves one viewer and then ends.
      if (!FViewerCame) {
        FViewerCame = true;
        lines.emplace_back("Client Connected");
      }
      break;
    case TX11vncMark::DialFailed:
      FDialFailed = true;
      break;
    case TX11vncMark::DisplayFailed:
      FDisplayFailed = true;
      break;
    case TX11vncMark::None:
      break;
  }
  return lines;
}

TSessionEnd TSession::Ended(int WaitStatus) const {
  const std::string repeater = FHost + ":" + std::to_string(FPort);
  if (FViewerCame) {
    return {"Client disconnected", 0};
  }
  if (FDisplayFailed) {
    return {OwnLine("cannot open the X display " + FDisplay), 1};
  }
  if (FViewerBegan) {
    return {OwnLine("a viewer came through the repeater at " + repeater +
                    " but left before the handshake finished"),
            1};
  }
  if (FDialled) {
    return {OwnLine("the repeater at " + repeater + " closed the connection before a viewer came"),
            1};
  }
  if (FDialFailed) {
    return {OwnLine("cannot reach the repeater at " + repeater), 1};
  }
  const std::string how = WIFSIGNALED(WaitStatus)
                              ? "killed by signal " + std::to_string(WTERMSIG(WaitStatus))
                              : "exit status " + std::to_string(WEXITSTATUS(WaitStatus));
  return {OwnLine("x11vnc ended (" + how + ") before a viewer came"), 1};
}
