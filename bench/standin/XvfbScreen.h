#pragma once

// An Xvfb of the benchmark's own: one screen of Width x Height at 24 bits,
// on a free display number from 3000 on (tried at random, the next one
// when taken; -displayfd tells when it is ready), without TCP. Ended
// (SIGTERM, so that it removes its socket and lock file) when the owner
// goes away.

#include <memory>
#include <string>

#include "ChildRun.h"

class TXvfbScreen {
 public:
  // std::runtime_error when Xvfb is missing, or has not started within ten
  // seconds on any of ten display numbers.
  TXvfbScreen(unsigned Width, unsigned Height);

  const std::string& Display() const { return FDisplay; }
  pid_t ProcessID() const { return FXvfb->ProcessID(); }

 private:
  std::unique_ptr<TChildRun> FXvfb;
  std::string FDisplay;
};

// Where Name is found as FindExecutable finds it on $PATH;
// std::runtime_error naming it when nowhere.
std::string FindOnPath(const std::string& Name);
