#pragma once

// The System V shared-memory segments a process left behind. x11vnc reads
// the screen through such segments (MIT-SHM) and removes them when it ends
// as asked; one killed leaves them until the system's limit refuses every
// new segment. The keeper and the stand-in remove them once that x11vnc has
// ended, while it is not yet collected, so that its process ID cannot
// belong to another process by then.

#include <sys/types.h>

#include <ctime>

// Removes (IPC_RMID) every segment that Creator made (shm_cpid), whose owner
// and creator are both User, created (shm_ctime) at NotBefore or later and
// not already marked for removal. A segment still attached elsewhere (the
// X server's own mapping) goes once the last one lets go. Segments that
// cannot be read or removed are passed over. Returns how many were removed.
//
// Creator must be a process that has ended and that the caller has not
// collected yet (waitid with WNOWAIT): only then does no other process
// carry its ID.
std::size_t RemoveSegmentsOf(pid_t Creator, uid_t User, std::time_t NotBefore);
