#include "InheritedSignals.h"

namespace {
struct TInherited {
  bool Recorded = false;
  sigset_t Ignored;
};

TInherited& Inherited() {
  static TInherited inherited = [] {
    TInherited empty;
    ::sigemptyset(&empty.Ignored);
    return empty;
  }();
  return inherited;
}
}  // namespace

void RecordInheritedSignals() {
  TInherited& inherited = Inherited();
  if (inherited.Recorded) {
    return;
  }
  inherited.Recorded = true;
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction current {};
    // Numbers that are no signal, or that the C library keeps to itself,
    // refuse the question: they were not ignored by anyone.
    if (::sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
      ::sigaddset(&inherited.Ignored, sig);
    }
  }
}

sigset_t InheritedIgnoredSignals() {
  return Inherited().Ignored;
}
