#include "ParentDeath.h"

#include <sys/prctl.h>
#include <unistd.h>

bool EndWithParent(int Signal) {
  pid_t parent = ::getppid();
  // The parent that started us is gone when it changed while we armed the
  // signal: we were handed to another process meanwhile. A parent of 1 is
  // no proof of that (the tool may be a container's first program); an
  // orphan from before we ran is caught on the tool's pipe instead.
  if (::prctl(PR_SET_PDEATHSIG, Signal) != 0) {
    return false;
  }
  return ::getppid() == parent;
}
