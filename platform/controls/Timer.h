#pragma once

// TTimer: a non-visual component that runs OnTimer every Interval
// milliseconds while Enabled.
//
// Ticks come only through the event loop, never before it runs. A tick that
// falls due while another handler of the layer runs (for instance inside a
// message box it opened) is skipped, not queued: the next one comes an
// Interval later. An Interval of 0 stops the timer. No tick follows the
// timer's destruction.

#include <memory>

#include "Component.h"
#include "Events.h"

class QTimer;

class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  int Interval() const { return FInterval; }
  void SetInterval(int Value);

  TNotifyEvent OnTimer;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

 private:
  void Update();
  void Tick();

  std::unique_ptr<QTimer> FTimer;
  bool FEnabled = true;
  int FInterval = 1000;
};
