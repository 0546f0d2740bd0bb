#pragma once

// One run of x11vnc as the tool sees it: every line of x11vnc passes
// through (made neutral), "Client Connected" follows the line that marks a
// viewer's finished handshake, and when x11vnc has ended one closing line
// says why, with the stand-in's exit status. Pure: it is told the lines and
// the end, and answers with the lines to write.
//
// Closing lines and exit statuses:
//   a viewer had come        "Client disconnected"                         0
//   the display failed       "OSXvnc-server: cannot open the X display <d>" 1
//   a viewer began the handshake but left before it finished
//                            "OSXvnc-server: a viewer came through the
//                             repeater at <h>:<p> but left before the
//                             handshake finished"                           1
//   dialled, no viewer came  "OSXvnc-server: the repeater at <h>:<p> closed
//                             the connection before a viewer came"          1
//   the dial failed          "OSXvnc-server: cannot reach the repeater at
//                             <h>:<p>"                                      1
//   any other end            "OSXvnc-server: x11vnc ended (exit status <n>)
//                             before a viewer came", or "(killed by signal
//                             <n>)"                                         1
// Only the first holds "disconnected": the tool stops (and may restart) on
// it, and must not restart in a loop when no viewer can come.

#include <string>
#include <string_view>
#include <vector>

struct TSessionEnd {
  std::string Line;
  int ExitStatus = 1;
};

class TSession {
 public:
  TSession(std::string Host, unsigned Port, std::string Display);

  // The lines to write for one line of x11vnc (without its line feed).
  std::vector<std::string> Line(std::string_view X11vncLine);

  // The closing line once x11vnc has ended, however it ended; WaitStatus
  // as waitpid gives it.
  TSessionEnd Ended(int WaitStatus) const;

  bool ViewerCame() const { return FViewerCame; }

 private:
  std::string FHost;
  unsigned FPort;
  std::string FDisplay;
  bool FDialled = false;
  bool FViewerBegan = false;
  bool FViewerCame = false;
  bool FDialFailed = false;
  bool FDisplayFailed = false;
};

// The stand-in's own lines, prefixed so that the log tells them from
// x11vnc's.
std::string OwnLine(std::string_view Text);
