/*
 * Builds x11vnc's argument vector in a fixed order: the base flags that leave no listening socket
 * and allow one viewer, then the optional -nodpms, then the desktop name and the repeater to dial.
 */
#include "X11vncArguments.h"

std::vector<std::string> X11vncArguments(const TStandInOptions& Options,
                                         const std::string& Display) {
  std::vector<std::string> arguments = {"x11vnc", "-norc",      "-display", Display, "-rfbport",
                                        "0",      "-rfbportv6", "0",        "-no6",  "-nopw",
                                        "-once",  "-noremote",  "-nocmds"};
  if (Options.DisableScreenSaver) {
    arguments.emplace_back("-nodpms");
  }
  // For example, Id "42", Host "h" and Port 5500 give "repeater=ID:42+h:-5500".
  arguments.insert(arguments.end(), {"-desktop", Options.Desktop, "-connect_or_exit",
                                     "repeater=ID:" + Options.Id + "+" + Options.Host + ":-" +
                                         std::to_string(Options.Port)});
  return arguments;
}
