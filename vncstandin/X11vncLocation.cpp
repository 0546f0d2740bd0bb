/*
 * Walks a colon-separated search path and returns the first absolute directory whose x11vnc this
 * process may execute.
 */
#include "X11vncLocation.h"

#include <unistd.h>

#include <string_view>

std::optional<std::string> FindX11vnc(const char* SearchPath) {
  if (SearchPath == nullptr) {
    return std::nullopt;
  }
  std::string_view rest(SearchPath);
  while (!rest.empty()) {
    std::size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    // With no further colon, rest becomes empty, so this entry is the last one tried.
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (dir.empty() || dir.front() != '/') {
      continue;
    }
    std::string candidate = std::string(dir) + "/x11vnc";
    if (::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::nullopt;
}
