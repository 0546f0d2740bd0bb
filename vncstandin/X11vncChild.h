#pragma once

// TX11vncChild: the running x11vnc, owned. Move-only; destroying an owner
// whose x11vnc has not been collected kills it (SIGKILL) and collects it,
// so that no path through the stand-in leaves it running.
//
// x11vnc runs directly (execve, no shell) with its standard input on
// /dev/null (nothing it does may wait for a terminal), its standard output
// and error together on one pipe that the stand-in reads, no other
// descriptor of the stand-in, default signal handling, and SIGKILL as its
// parent-death signal: when the stand-in ends by any means, SIGKILL
// included, the kernel kills x11vnc at once.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "Exception.h"
#include "FileDescriptor.h"

class EStandIn : public Exception {
 public:
  using Exception::Exception;
};

class TX11vncChild {
 public:
  // Runs the program at Path with Arguments (its name first) and the
  // stand-in's environment. Connection, when not -1, becomes its standard
  // input and output (the caller keeps and closes its own copy). Throws
  // EStandIn with "cannot start x11vnc: <strerror> (<errno>)" when no pipe
  // or no child can be made.
  TX11vncChild(const std::string& Path, std::vector<std::string> Arguments, int Connection = -1);
  ~TX11vncChild();

  TX11vncChild(const TX11vncChild&) = delete;
  TX11vncChild& operator=(const TX11vncChild&) = delete;
  TX11vncChild(TX11vncChild&& other) noexcept;
  TX11vncChild& operator=(TX11vncChild&& other) = delete;

  pid_t ProcessID() const { return FProcessID; }

  // The read end of x11vnc's output; close it with CloseOutput.
  int Output() const { return FOutput.Get(); }
  void CloseOutput() { FOutput.Close(); }

  // Sends Signal while x11vnc has not been collected.
  void Signal(int Signal) const;

  // Collects x11vnc when it has ended, without waiting: its wait status, or
  // nothing while it runs. Once collected, the status is kept.
  std::optional<int> TryCollect();

  // Waits until x11vnc has ended and collects it (EINTR retried).
  int Collect();

 private:
  pid_t FProcessID = -1;  // -1 once collected or moved from
  std::optional<int> FStatus;
  TFileDescriptor FOutput;
};
