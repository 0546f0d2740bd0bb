#include "Runtime.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {
std::string& ProgramPath() {
  static std::string path;
  return path;
}
}  // namespace

void SetParamStr0(std::string path) {
  ProgramPath() = std::move(path);
}

const std::string& ParamStr0() {
  return ProgramPath();
}

std::string RunningExecutablePath() {
  // readlink does not say whether it cut the path short, so grow the buffer
  // until the answer leaves room to spare.
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) {
      return {};
    }
    if (static_cast<std::size_t>(length) < buffer.size()) {
      return std::string(buffer.data(), static_cast<std::size_t>(length));
    }
    buffer.resize(buffer.size() * 2);
  }
}
