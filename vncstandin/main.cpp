/*
 * Hands the command line, without the program's name, to RunStandIn.
 */
#include <string>
#include <vector>

#include "StandIn.h"

int main(int argc, char** argv) {
  // With argc 0 there is no name to skip.
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return RunStandIn(arguments);
}
