#pragma once

// One run of the stand-in as the tool sees it: every line of x11vnc passes
// through (made neutral), "Client Connected" follows once the viewer has
// finished the RFB handshake (as the relay saw it pass), and when the run
// has ended one closing line says why, with the stand-in's exit status.
// Pure: it is told the lines, the handshake and the end, and answers with
// the lines to write.
//
// Closing lines and exit statuses:
//   the handshake had finished   "Client disconnected"                         0
//   a viewer came and left during the handshake
//                                "Client disconnected during the handshake"    0
//   a viewer came and did not finish the handshake in time
//                                "Client disconnected: no handshake within
//                                 <n> s"                                        0
//   the display failed           "OSXvnc-server: cannot open the X display <d>" 1
//   dialled, no viewer came      "OSXvnc-server: the repeater at <h>:<p> closed
//                                 the connection before a viewer came"          1
//   the dial failed              "OSXvnc-server: cannot reach the repeater at
//                                 <h>:<p>"                                      1
//   any other end before a viewer came
//                                "OSXvnc-server: x11vnc ended (exit status <n>)
//                                 before a viewer came", or "(killed by signal
//                                 <n>)"                                         1
// Every end of a viewer holds "disconnected", so that the tool, when asked
// to, waits for the next one; no end without a viewer does, so that a
// repeater that cannot be reached or that drops the server cannot make the
// tool dial in a loop.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Handshake.h"

struct TSessionEnd {
  std::string Line;
  int ExitStatus = 1;
};

class TSession {
 public:
  TSession(std::string Host, unsigned Port, std::string Display);

  // The lines to write for one line of x11vnc (without its line feed).
  std::vector<std::string> Line(std::string_view X11vncLine);

  // "Client Connected", once, when State says the handshake has finished.
  std::optional<std::string> Handshake(THandshakeState State);
  // The stand-in has ended a viewer that had not finished the handshake
  // within Seconds.
  void HandshakeTimedOut(int Seconds) { FTimedOutAfter = Seconds; }

  // The closing line once the run has ended, however it ended: WaitStatus
  // as waitpid gives it for x11vnc, ViewerCame when anything came from the
  // viewer's side, RepeaterClosed when the repeater ended the connection
  // before x11vnc ended.
  TSessionEnd Ended(int WaitStatus, bool ViewerCame, bool RepeaterClosed) const;
  // The closing line when the repeater could not be reached.
  TSessionEnd DialFailed() const;

  bool Connected() const { return FConnected; }
  // x11vnc said it could not make System V shared memory.
  bool SharedMemoryFailed() const { return FSharedMemoryFailed; }
  // Forgets what one run of x11vnc said, for another run on the same
  // connection.
  void NewRun() { FSharedMemoryFailed = FDisplayFailed = false; }

 private:
  std::string Repeater() const;

  std::string FHost;
  unsigned FPort;
  std::string FDisplay;
  bool FConnected = false;
  bool FDisplayFailed = false;
  bool FSharedMemoryFailed = false;
  int FTimedOutAfter = 0;
};

// The stand-in's own lines, prefixed so that the log tells them from
// x11vnc's, and made safe for the tool: control characters shown escaped
// (\n, \r, \t, \xNN; a backslash as \\), so that the line stays one line,
// and neither text that the tool acts on left in it.
std::string OwnLine(std::string_view Text);
