/*
 * Works out the folder of the running executable as text. A start path with a slash is cut after
 * its last slash, colon or backslash. A bare name falls back to the system-reported executable
 * path, cut after its last slash only.
 */
#include "ExecutableFolder.h"

#include "Runtime.h"

namespace {
bool StartedThroughPath(std::string_view startedAs) {
  return startedAs.find('/') == std::string_view::npos;
}

std::string UpToLast(std::string_view path, std::string_view separators) {
  const std::size_t last = path.find_last_of(separators);
  if (last == std::string_view::npos) {
    return {};
  }
  // last + 1 keeps the separator, so "bin/zudido" gives "bin/", and a path with no separator gives
  // empty.
  return std::string(path.substr(0, last + 1));
}
}  // namespace

std::string FolderOf(std::string_view path) {
  return UpToLast(path, "/:\\");
}

std::string ExecutableFolder(std::string_view startedAs, std::string_view runningExecutable) {
  if (StartedThroughPath(startedAs)) {
    return UpToLast(runningExecutable, "/");
  }
  return FolderOf(startedAs);
}

std::string ExecutableFolder(std::string_view startedAs) {
  // The system is asked only when its answer is used.
  const std::string running = StartedThroughPath(startedAs) ? RunningExecutablePath() : "";
  return ExecutableFolder(startedAs, running);
}
