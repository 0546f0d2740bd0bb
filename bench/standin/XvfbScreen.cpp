#include "XvfbScreen.h"

#include <unistd.h>

#include <cstdlib>
#include <random>
#include <stdexcept>

#include "ExecutableSearch.h"
#include "FileDescriptor.h"
#include "LineReader.h"

namespace {

// Far from the numbers programs take by default (:0 for one started
// without DISPLAY) and from those -displayfd hands out first, which other
// test runs on this machine use.
constexpr unsigned FirstDisplay = 3000;
constexpr unsigned Displays = 1000;
constexpr int Attempts = 10;

}  // namespace

TXvfbScreen::TXvfbScreen(unsigned Width, unsigned Height) {
  const std::string screen = std::to_string(Width) + "x" + std::to_string(Height) + "x24";
  const std::string xvfb = FindOnPath("Xvfb");
  std::minstd_rand random(static_cast<unsigned>(::getpid()) * 7919u + Width);
  for (int attempt = 0; attempt < Attempts; ++attempt) {
    const std::string number = std::to_string(FirstDisplay + random() % Displays);
    TPipe ready;
    if (!MakePipe(ready)) {
      throw std::runtime_error("no pipe for Xvfb");
    }
    // Xvfb's standard output serves nothing else: -displayfd 1 writes the
    // display number there once the server takes clients. A number in use
    // makes Xvfb end at once instead.
    auto run = std::make_unique<TChildRun>(
        std::vector<std::string>{xvfb, ":" + number, "-displayfd", "1", "-nolisten", "tcp",
                                 "-screen", "0", screen},
        std::vector<std::string>{"PATH=/usr/bin:/bin"}, ready.WriteEnd.Get(), -1);
    ready.WriteEnd.Close();
    TLineReader reader;
    if (reader.Next(ready.ReadEnd.Get(), 10000) == number) {
      FXvfb = std::move(run);
      FDisplay = ":" + number;
      return;
    }
  }
  throw std::runtime_error("Xvfb did not start a " + screen + " screen on any of " +
                           std::to_string(Attempts) + " display numbers");
}

std::string FindOnPath(const std::string& Name) {
  if (std::optional<std::string> found = FindExecutable(Name, std::getenv("PATH"))) {
    return *found;
  }
  throw std::runtime_error(Name + " is not installed (not found on PATH)");
}
