#include "ExecutableFolder.h"

#include "Runtime.h"

std::string FolderOf(std::string_view path) {
  const std::size_t last = path.find_last_of("/:\\");
  if (last == std::string_view::npos) {
    return {};
  }
  return std::string(path.substr(0, last + 1));
}

std::string ExecutableFolder(std::string_view startedAs) {
  std::string folder = FolderOf(startedAs);
  if (folder.empty()) {
    folder = FolderOf(RunningExecutablePath());
  }
  return folder;
}
