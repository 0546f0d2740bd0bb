#pragma once

// Where x11vnc is.

#include <optional>
#include <string>

// The first Dir + "/x11vnc" that the stand-in may run, for the
// colon-separated directories of SearchPath in their order. Unlike a
// command line's program, x11vnc is never taken from the current directory
// (an empty or relative entry is skipped), and a file that may not be run
// does not stop the search. Empty when there is none.
std::optional<std::string> FindX11vnc(const char* SearchPath);
