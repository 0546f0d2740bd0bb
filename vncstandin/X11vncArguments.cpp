#include "X11vncArguments.h"

std::vector<std::string> X11vncArguments(const TStandInOptions& Options, const std::string& Display,
                                         bool NoSharedMemory) {
  std::vector<std::string> arguments = {"x11vnc",   "-norc", "-display",   Display,  "-inetd",
                                        "-rfbport", "0",     "-rfbportv6", "0",      "-no6",
                                        "-nopw",    "-once", "-noremote",  "-nocmds"};
  if (NoSharedMemory) {
    arguments.emplace_back("-noshm");
  }
  if (Options.DisableScreenSaver) {
    arguments.emplace_back("-nodpms");
  }
  arguments.insert(arguments.end(), {"-desktop", Options.Desktop});
  return arguments;
}
