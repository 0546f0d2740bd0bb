#pragma once

// TX11vncChild: the running x11vnc, owned, through its keeper (Keeper.h).
// Move-only. The stand-in's only child is the keeper, and every pid and
// signal here is the keeper's; x11vnc is the keeper's child.
//
// x11vnc runs directly (execve, no shell) with the stand-in's environment,
// default signal handling, no descriptor of the stand-in but those below,
// and SIGKILL as its parent-death signal towards the keeper. However the
// stand-in ends, SIGKILL included, the keeper first asks x11vnc to end
// (SIGINT) and kills it only once KX11vncGrace has passed; so x11vnc
// restores the display and removes its shared memory. A killed keeper
// leaves x11vnc to its parent-death SIGKILL, and when the stand-in is a
// child subreaper (PR_SET_CHILD_SUBREAPER) that x11vnc is handed to it:
// collecting the keeper then also removes that x11vnc's segments and
// collects it (see CollectOrphans in Keeper.h for other orphans).
//
// The caller must be single-threaded: the keeper is forked without exec.

#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "Exception.h"
#include "FileDescriptor.h"
#include "Keeper.h"

class EStandIn : public Exception {
 public:
  using Exception::Exception;
};

// How long an owner waits, once it has asked for the end, before it kills
// the keeper: the keeper's own grace for x11vnc and a margin for the
// keeper's removal of the segments.
constexpr std::chrono::milliseconds KStopGrace = KX11vncGrace + std::chrono::milliseconds(250);

class TX11vncChild {
 public:
  // Runs the program at Path with Arguments (its name first). x11vnc's
  // standard error is a pipe that the stand-in reads (Output). With
  // Connection >= 0 (one end of a socketpair, for -inetd) that descriptor is
  // x11vnc's standard input and output; the keeper and x11vnc take copies,
  // and the caller closes its own after construction (the keeper closes its
  // copy as soon as x11vnc holds one, so that the other end sees x11vnc's
  // end). With -1, standard input is /dev/null (nothing x11vnc does may
  // wait for a terminal) and standard output goes to the same pipe as
  // standard error.
  //
  // Returns once x11vnc has been started. Throws EStandIn with "cannot start
  // x11vnc: <strerror> (<errno>)" when no pipe, no keeper or no x11vnc
  // process can be made, or "cannot start x11vnc: its keeper ended first".
  TX11vncChild(const std::string& Path, std::vector<std::string> Arguments, int Connection = -1);
  // When not collected yet: SIGTERM to the keeper, at most KStopGrace for
  // it to end, then SIGKILL; collected in any case. Never hangs.
  ~TX11vncChild();

  TX11vncChild(const TX11vncChild&) = delete;
  TX11vncChild& operator=(const TX11vncChild&) = delete;
  TX11vncChild(TX11vncChild&& other) noexcept;
  TX11vncChild& operator=(TX11vncChild&& other) = delete;

  // The keeper's.
  pid_t ProcessID() const { return FKeeper; }

  // The read end of x11vnc's output; close it with CloseOutput.
  int Output() const { return FOutput.Get(); }
  void CloseOutput() { FOutput.Close(); }

  // Sends Signal to the keeper while it has not been collected. SIGTERM,
  // SIGINT and SIGHUP each ask for x11vnc's graceful end; SIGKILL kills the
  // keeper, and x11vnc dies by its parent-death SIGKILL.
  void Signal(int Signal) const;

  // Collects the keeper when it has ended, without waiting (but for the
  // moment a killed keeper's x11vnc may take to die): x11vnc's wait status
  // as waitpid gives it, or the keeper's own when the keeper was killed
  // before it could tell; nothing while the keeper runs. Once collected,
  // the status is kept.
  std::optional<int> TryCollect();

  // Waits until the keeper has ended and collects it (EINTR retried); the
  // status as TryCollect gives it.
  int Collect();

 private:
  // The status to keep once the keeper has been collected with Status.
  int Finished(int status);

  pid_t FKeeper = -1;  // -1 once moved from
  pid_t FX11vnc = -1;
  std::time_t FStarted = 0;  // before x11vnc existed, in whole seconds
  std::optional<int> FStatus;
  TFileDescriptor FOutput;
  TFileDescriptor FReport;  // the keeper's report pipe, read end
};
