#pragma once

// What x11vnc is told to do for one support session: x11vnc's argument
// vector (its name first) from the stand-in's options and the display.
// A pure function; every value stays one argument, no shell sees them.
//
//   -norc                   no ~/.x11vncrc: nobody's settings but these
//   -display <Display>      the screen of $DISPLAY
//   -rfbport 0 -rfbportv6 0 -no6
//                           no listening socket at all, IPv4 or IPv6: by
//                           default x11vnc listens on 5900 on every
//                           interface, and -rfbport 0 alone still leaves the
//                           IPv6 socket open
//   -nopw                   no warning banner about the missing password
//   -once                   one viewer, then x11vnc ends
//   -noremote -nocmds       no remote control through the display, no
//                           external commands
//   -nodpms                 (for -disableScreenSaver) the monitor stays on
//                           while the viewer is there
//   -desktop <Desktop>      the desktop name the viewer sees
//   -connect_or_exit repeater=ID:<Id>+<Host>:-<Port>
//                           dial the repeater with the 250-byte ID block,
//                           give up when that fails; the minus sign makes
//                           x11vnc read the port as a port (it takes a small
//                           number for a display offset from 5500)
//
// -maxDepth has no x11vnc equivalent (the viewer chooses its pixel format)
// and changes nothing.
//
// x11vnc keeps its own defaults otherwise: it reads the screen through
// MIT-SHM (System V shared memory) and turns the keyboard's auto-repeat off
// while a viewer is there. Both are undone when x11vnc ends as asked, which
// its keeper sees to however the stand-in ends (Keeper.h); the keeper also
// removes the segments of an x11vnc that was killed.

#include <string>
#include <vector>

#include "Options.h"

std::vector<std::string> X11vncArguments(const TStandInOptions& Options,
                                         const std::string& Display);
