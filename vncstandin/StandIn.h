#pragma once

// The stand-in for the outside VNC server: vnc/OSXvnc-server.
//
// Checks its options (a refusal: one line, exit status 2, nothing
// started), finds $DISPLAY and x11vnc, dials the repeater and sends the
// ID block, then runs x11vnc (-inetd) for one viewer and passes the bytes
// between the repeater's connection and x11vnc, watching the handshake on
// the way (Relay.h, Handshake.h). Every line of x11vnc goes to standard
// error, made neutral, through a writer that never waits for its reader
// (LogWriter.h); "Client Connected" follows once the viewer's handshake
// has passed, and one closing line follows once x11vnc has ended (see
// Session.h for the lines and exit statuses). A viewer that has come but
// not finished the handshake within 30 s is dropped.
//
// It ends x11vnc and itself when it receives SIGTERM, SIGINT or SIGHUP
// (one that was ignored when it was started stays ignored), when its
// parent ends (its parent-death signal is SIGTERM), and when the reader of
// its standard error has gone: the viewer's connection is closed at once,
// x11vnc gets SIGTERM and, when it has not ended within the grace,
// SIGKILL; the stand-in then writes "OSXvnc-server: stopped by signal <n>"
// and exits with 128 + n (1 when its reader has gone).
//
// Other failures, one line and exit status 1:
//   OSXvnc-server: DISPLAY is not set: there is no X display to share
//   OSXvnc-server: x11vnc is not installed (no x11vnc in PATH)
//   OSXvnc-server: cannot reach the repeater at <host>:<port>
//   OSXvnc-server: cannot start x11vnc: <strerror> (<errno>)
//   OSXvnc-server: the program that started this one has already ended
//   OSXvnc-server: stopped: cannot wait for x11vnc: <strerror> (<errno>)

#include <string>
#include <vector>

// Arguments without the program's name; the exit status.
int RunStandIn(const std::vector<std::string>& Arguments);
