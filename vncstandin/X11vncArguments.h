#pragma once

// What x11vnc is told to do for one support session: x11vnc's argument
// vector (its name first) from the stand-in's options and the display.
// A pure function; every value stays one argument, no shell sees them.
//
//   -norc                   no ~/.x11vncrc: nobody's settings but these
//   -display <Display>      the screen of $DISPLAY
//   -inetd                  the viewer's connection is x11vnc's standard
//                           input and output: the stand-in dials the
//                           repeater itself and passes the bytes on, so
//                           that it sees the handshake and the viewer's end
//                           as they happen
//   -rfbport 0 -rfbportv6 0 -no6
//                           no listening socket at all, IPv4 or IPv6: by
//                           default x11vnc listens on 5900 on every
//                           interface, and -rfbport 0 alone still leaves the
//                           IPv6 socket open
//   -nopw                   no warning banner about the missing password
//   -once                   one viewer, then x11vnc ends
//   -noremote -nocmds       no remote control through the display, no
//                           external commands
//   -noshm                  (only with NoSharedMemory) the screen is read
//                           through the X connection: for a system whose
//                           System V shared memory is used up
//   -nodpms                 (for -disableScreenSaver) the monitor stays on
//                           while the viewer is there
//   -desktop <Desktop>      the desktop name the viewer sees
//
// x11vnc reads the screen through shared memory and switches the key
// auto-repeat off while a viewer is there: it is always ended by SIGTERM
// first, which removes the segments and switches auto-repeat back on.
// -maxDepth has no x11vnc equivalent (the viewer chooses its pixel format)
// and changes nothing.

#include <string>
#include <vector>

#include "Options.h"

std::vector<std::string> X11vncArguments(const TStandInOptions& Options, const std::string& Display,
                                         bool NoSharedMemory = false);
