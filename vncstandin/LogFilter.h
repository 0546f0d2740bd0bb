#pragma once

// x11vnc's log as the tool reads it. The tool acts on two texts in the
// server's standard error: "Client Connected" (a viewer is there) and
// "disconnected" (the viewer has gone: stop, perhaps restart). Only the
// stand-in's own two lines may hold them; x11vnc's lines pass through with
// those texts changed, and what x11vnc 0.9.16 logs at the steps of a
// session is recognised here. Pure functions of one line (without its
// line feed).

#include <string>
#include <string_view>

// Line with every "disconnected" written "Disconnected" and every "Client
// Connected" written "Client connected": it reads the same to a person and
// holds neither text (the tool compares case-sensitively). Any other line
// comes back unchanged.
std::string NeutralLine(std::string Line);

// True when Line holds either text that the tool acts on.
bool HoldsToolText(std::string_view Line);

// What a line of x11vnc says about the session.
enum class TX11vncMark {
  None,
  // The TCP connection to the repeater is made and the ID block sent:
  // "reverse_connect: <host>:<port>/<address> OK".
  Dialled,
  // A viewer has come through the repeater and begun the RFB handshake:
  // "Client Protocol Version <n>".
  ViewerBegan,
  // A viewer has come through the repeater and finished the RFB
  // handshake: x11vnc logs "client_set_net: <address> <latency>" once the
  // viewer's ClientInit has been answered with ServerInit. Not the
  // protocol version or the security result: those come before the
  // viewer may still give up.
  ViewerReady,
  // The dial to the repeater failed and x11vnc gives up:
  // "exiting under -connect_or_exit".
  DialFailed,
  // The X display cannot be opened: "XOpenDisplay(...) failed" or
  // "XOpenDisplay failed (...)".
  DisplayFailed,
};

TX11vncMark MarkOf(std::string_view Line);
