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

// What a line of x11vnc says about the run. (The viewer's coming and its
// handshake are seen on the connection itself, not in the log: x11vnc
// logs them late or not at all when the viewer is quick.)
enum class TX11vncMark {
  None,
  // The X display cannot be opened: "XOpenDisplay(...) failed" or
  // "XOpenDisplay failed (...)".
  DisplayFailed,
  // No System V shared memory could be made for reading the screen:
  // "shmget(<what>) failed." or "shmget: No space left on device"; x11vnc
  // then gives up before it speaks to the viewer.
  SharedMemoryFailed,
};

TX11vncMark MarkOf(std::string_view Line);
