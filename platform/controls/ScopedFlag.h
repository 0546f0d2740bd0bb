#pragma once

// Sets a flag for the life of the object and puts back what it held, so
// that a control can tell the changes it makes itself from those that
// reach its widget some other way, nested ones included. Internal to the
// controls module.

#include <utility>

class TScopedFlag {
 public:
  explicit TScopedFlag(bool& Flag) : FFlag(Flag), FWas(std::exchange(Flag, true)) {}
  ~TScopedFlag() { FFlag = FWas; }
  TScopedFlag(const TScopedFlag&) = delete;
  TScopedFlag& operator=(const TScopedFlag&) = delete;

 private:
  bool& FFlag;
  bool FWas;
};
