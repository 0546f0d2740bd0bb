#include "Dispatch.h"

#include <exception>

#include "Application.h"

namespace {
int gHandlerDepth = 0;

// Keeps the depth right on every way out, the handling of an exception
// included: a message box runs a nested event loop, and no tick may run in it.
class TDepthGuard {
 public:
  TDepthGuard() { ++gHandlerDepth; }
  ~TDepthGuard() { --gHandlerDepth; }
  TDepthGuard(const TDepthGuard&) = delete;
  TDepthGuard& operator=(const TDepthGuard&) = delete;
};

void Handle(const std::exception& error) {
  // Even a failing exception display must not let anything escape into Qt.
  try {
    Application->HandleException(error);
  } catch (...) {
  }
}
}  // namespace

bool DispatchEvent(const std::function<void()>& Handler) {
  TDepthGuard guard;
  try {
    Handler();
    return true;
  } catch (const std::exception& error) {
    Handle(error);
  } catch (...) {
    Handle(Exception("Unknown exception"));
  }
  return false;
}

bool HandlerRunning() {
  return gHandlerDepth > 0;
}
