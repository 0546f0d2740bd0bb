#include "ParentDeath.h"

#include <sys/prctl.h>
#include <unistd.h>

bool EndWithParent(int Signal) {
  pid_t parent = ::getppid();
  // An orphan is handed to init (or to a subreaper): the parent that
  // started us is gone when the parent changed while we armed the signal.
  // An orphan from before we ran is caught on the tool's pipe instead.
  if (parent == 1 || ::prctl(PR_SET_PDEATHSIG, Signal) != 0) {
    return false;
  }
  return ::getppid() == parent;
}
