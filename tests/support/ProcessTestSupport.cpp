/*
 * Process helpers for the tests: where the helper child program is, temporary folders, the
 * process's open descriptors read from /proc, checking for uncollected children, polling a
 * condition, and running a body in a forked child. RunForked carries the child's result back as
 * text through a pipe. The parent reads to end of file before it waits for the child. An exit
 * other than 0, or death by a signal, counts as failure whatever was written.
 */
#include "ProcessTestSupport.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace testsupport {

std::string ChildHelper() {
  // The path is the ZUDIDO_CHILD_HELPER macro, which must be defined when this is compiled.
  return ZUDIDO_CHILD_HELPER;
}

std::string HelperCommand(const std::string& arguments) {
  // The quotes keep a path that contains spaces a single word on the command line.
  return "\"" + ChildHelper() + "\" " + arguments;
}

TTempDir::TTempDir() {
  // mkdtemp replaces the trailing XXXXXX in place, which is why it gets the string's own writable
  // data.
  std::string pattern = (std::filesystem::temp_directory_path() / "zudido-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  FPath = pattern;
}

TTempDir::~TTempDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing; a failed removal is dropped.
  std::filesystem::remove_all(FPath, ignored);
}

std::string TTempDir::Write(const std::string& name, const std::string& content,
                            unsigned mode) const {
  std::string path = File(name);
  {
    std::ofstream out(path, std::ios::binary);
    out << content;
  }
  ::chmod(path.c_str(), static_cast<mode_t>(mode));
  return path;
}

bool FileExists(const std::string& path) {
  return ::access(path.c_str(), F_OK) == 0;
}

std::vector<int> OpenDescriptors() {
  std::vector<int> fds;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) {
    throw std::runtime_error("cannot list /proc/self/fd");
  }
  // opendir holds a descriptor of its own that shows up in the listing; it is left out so only the
  // process's other descriptors are counted.
  int own = ::dirfd(dir);
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') {
      continue;
    }
    int fd = std::atoi(entry->d_name);
    if (fd != own) {
      fds.push_back(fd);
    }
  }
  ::closedir(dir);
  // Sorted, so two snapshots can be compared with ==.
  std::sort(fds.begin(), fds.end());
  return fds;
}

bool NoChildLeft() {
  int status = 0;
  pid_t result = ::waitpid(-1, &status, WNOHANG);
  // With WNOHANG the call returns 0 while a child still runs, and a pid when it collects a zombie,
  // which it then removes; only -1 with ECHILD means no child at all.
  return result == -1 && errno == ECHILD;
}

bool WaitUntil(const std::function<bool()>& Condition, std::chrono::milliseconds Timeout) {
  const auto deadline = std::chrono::steady_clock::now() + Timeout;
  while (!Condition()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      // One last check at the deadline, so a condition that became true during the final sleep
      // still counts.
      return Condition();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TForkedResult RunForked(const std::function<std::string()>& Body) {
  int report[2];
  if (::pipe(report) != 0) {
    return {TForkedResult::Failed, "pipe failed"};
  }
  // Flushes stdio first so text buffered so far is not copied into the child, where Body could
  // write it out a second time.
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return {TForkedResult::Failed, "fork failed"};
  }
  if (pid == 0) {
    ::close(report[0]);
    std::string message;
    // Exceptions become a failure message, so the child always reaches _exit(0) instead of
    // unwinding into the test framework's copy of the stack.
    try {
      message = Body();
    } catch (const std::exception& e) {
      message = std::string("unexpected exception: ") + e.what();
    } catch (...) {
      message = "unexpected exception";
    }
    std::size_t done = 0;
    while (done < message.size()) {
      ssize_t n = ::write(report[1], message.data() + done, message.size() - done);
      // A failed write ends the report early; the parent then gets only the part written so far.
      if (n <= 0) {
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(report[1]);
  // The parent closed its write end just above, so this read sees end of file once the child's
  // copy closes at exit.
  std::string message;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(report[0], buffer, sizeof buffer)) != 0) {
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    message.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(report[0]);
  int status = 0;
  // Retries on EINTR so the status is that of the ended child and not an unset 0.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return {TForkedResult::Failed, "forked test process died: " + message};
  }
  if (message.empty()) {
    return {TForkedResult::Passed, ""};
  }
  // The six characters of "skip: " are removed: "skip: no root" gives the message "no root".
  if (message.rfind("skip: ", 0) == 0) {
    return {TForkedResult::Skipped, message.substr(6)};
  }
  return {TForkedResult::Failed, message};
}

}  // namespace testsupport
