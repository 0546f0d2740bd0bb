/*
 * Resolves a command's first argument to an existing file: the name as given first, then each
 * non-empty directory of a colon-separated list joined with the name. For example, with
 * "/usr/bin::/bin" and "ls" it tries "ls", then "/usr/bin/ls", then "/bin/ls".
 */
#include "ExecutableSearch.h"

#include <unistd.h>

#include <string_view>

namespace {
bool Exists(const std::string& path) {
  return ::access(path.c_str(), F_OK) == 0;
}
}  // namespace

std::optional<std::string> FindExecutable(const std::string& Name, const char* SearchPath) {
  if (Exists(Name)) {
    return Name;
  }
  if (SearchPath == nullptr) {
    return std::nullopt;
  }
  std::string_view rest(SearchPath);
  while (true) {
    std::size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    // An empty entry stands for the current directory, which was tried above.
    if (!dir.empty()) {
      std::string candidate(dir);
      // A directory that already ends in a slash gets no second one.
      if (candidate.back() != '/') {
        candidate.push_back('/');
      }
      candidate += Name;
      if (Exists(candidate)) {
        return candidate;
      }
    }
    if (colon == std::string_view::npos) {
      return std::nullopt;
    }
    rest.remove_prefix(colon + 1);
  }
}
