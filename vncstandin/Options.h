#pragma once

// The options that the tool gives the outside VNC server, read and checked
// before anything is started. A pure function of the arguments.

#include <string>
#include <vector>

#include "Exception.h"

// A refused command line; the message names the option and the problem.
class EOptions : public Exception {
 public:
  using Exception::Exception;
};

struct TStandInOptions {
  bool Repeater = false;            // -repeater: connect out to a repeater (the only mode)
  std::string Host;                 // -connectHost: the repeater's host name or address
  unsigned Port = 0;                // -connectPort: 1 to 65535
  unsigned MaxDepth = 0;            // -maxDepth: 1 to 32, 0 when not given
  bool DisableScreenSaver = false;  // -disableScreenSaver
  std::string Desktop;              // -desktop: "ID:" and 1 to 4 digits
  std::string Id;                   // the digits of Desktop
};

// Reads Arguments (without the program's name) in any order. Throws
// EOptions, the first problem found, with one of:
//   unknown option "<arg>"
//   <option> needs a value                (none follows, or another option does)
//   <option> is given twice
//   -connectHost "<v>" is not a host name or address
//   -connectPort "<v>" is not a port from 1 to 65535
//   -maxDepth "<v>" is not a depth from 1 to 32
//   -desktop "<v>" is not ID: followed by 1 to 4 digits
//   <option> is missing                   (-repeater, -connectHost, -connectPort, -desktop)
TStandInOptions ParseOptions(const std::vector<std::string>& Arguments);
