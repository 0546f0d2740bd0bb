#pragma once

// What the process and supervisor tests share: the helper child program,
// temporary folders, the test process's open descriptors, waiting for a
// condition, and running a body in a forked test process.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// The path of the child program built for the tests.
std::string ChildHelper();

// The helper's path in double quotes, followed by the given arguments: a
// command line for TProcess or TServerProcess.
std::string HelperCommand(const std::string& arguments);

// A fresh folder below the system's temporary folder, removed with all it
// holds when the object goes away.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::string& Path() const { return FPath; }
  std::string File(const std::string& name) const { return FPath + "/" + name; }
  // Writes Content to the file Name with the given mode; returns its path.
  std::string Write(const std::string& name, const std::string& content, unsigned mode) const;

 private:
  std::string FPath;
};

bool FileExists(const std::string& path);

// The open descriptors of the test process, from /proc/self/fd.
std::vector<int> OpenDescriptors();

// True when the test process has no child left, not even a zombie.
bool NoChildLeft();

// Calls Condition until it is true or Timeout has passed; returns its last
// result. Pauses a millisecond between calls.
bool WaitUntil(const std::function<bool()>& Condition,
               std::chrono::milliseconds Timeout = std::chrono::seconds(20));

// The outcome of a body run in a forked test process.
struct TForkedResult {
  enum TKind { Passed, Failed, Skipped } Kind = Failed;
  std::string Message;
};

// Runs Body in a child of the test process (so that limits, credentials
// and closed descriptors stay there) and reports what it returned. Body
// returns an empty string on success, a failure description otherwise, or
// a text starting with "skip: " to skip the test.
TForkedResult RunForked(const std::function<std::string()>& Body);

}  // namespace testsupport
