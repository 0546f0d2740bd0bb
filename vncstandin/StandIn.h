#pragma once

// The stand-in for the outside VNC server: vnc/OSXvnc-server.
//
// Checks its options (a refusal: one line, exit status 2, nothing
// started), finds $DISPLAY and x11vnc, and runs x11vnc towards the
// repeater for one viewer. Every line of x11vnc goes to standard error,
// made neutral; "Client Connected" follows once a viewer has finished the
// RFB handshake, and one closing line follows once x11vnc has ended (see
// Session.h for the lines and exit statuses).
//
// It ends x11vnc and itself when it receives SIGTERM, SIGINT or SIGHUP,
// when its parent ends (its parent-death signal is SIGTERM), and when the
// reader of its standard error has gone: x11vnc is asked to end and, when
// it has not ended within about a second, killed; the stand-in then writes
// "OSXvnc-server: stopped by signal <n>" and exits with 128 + n (1 when its
// reader has gone). When the stand-in itself is killed, x11vnc's keeper
// does the same (X11vncChild.h, Keeper.h).
//
// Other failures, one line and exit status 1:
//   OSXvnc-server: DISPLAY is not set: there is no X display to share
//   OSXvnc-server: x11vnc is not installed (no x11vnc in PATH)
//   OSXvnc-server: cannot start x11vnc: <strerror> (<errno>)
//   OSXvnc-server: the program that started this one has already ended
//   OSXvnc-server: stopped: cannot wait for x11vnc: <strerror> (<errno>)

#include <string>
#include <vector>

// Arguments without the program's name; the exit status.
int RunStandIn(const std::vector<std::string>& Arguments);
