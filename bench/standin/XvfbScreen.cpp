#include "XvfbScreen.h"

#include <cstdlib>
#include <stdexcept>

#include "ExecutableSearch.h"
#include "FileDescriptor.h"
#include "LineReader.h"

TXvfbScreen::TXvfbScreen(unsigned Width, unsigned Height) {
  TPipe numbers;
  if (!MakePipe(numbers)) {
    throw std::runtime_error("no pipe for Xvfb");
  }
  // Xvfb's standard output serves nothing else: -displayfd 1 writes the
  // display number there once the server is ready for clients.
  const std::string screen = std::to_string(Width) + "x" + std::to_string(Height) + "x24";
  FXvfb = std::make_unique<TChildRun>(
      std::vector<std::string>{FindOnPath("Xvfb"), "-displayfd", "1", "-nolisten", "tcp", "-screen",
                               "0", screen},
      std::vector<std::string>{"PATH=/usr/bin:/bin"}, numbers.WriteEnd.Get(), -1);
  numbers.WriteEnd.Close();
  TLineReader reader;
  const std::optional<std::string> number = reader.Next(numbers.ReadEnd.Get(), 10000);
  if (!number || number->empty() || number->find_first_not_of("0123456789") != std::string::npos) {
    throw std::runtime_error("Xvfb gave no display number for a " + screen + " screen");
  }
  FDisplay = ":" + *number;
}

std::string FindOnPath(const std::string& Name) {
  if (std::optional<std::string> found = FindExecutable(Name, std::getenv("PATH"))) {
    return *found;
  }
  throw std::runtime_error(Name + " is not installed (not found on PATH)");
}
