/*
 * Drives a QTimer that the component owns: after each change to Enabled or Interval, Update starts
 * it with the interval when it is enabled with an interval above zero, and stops it otherwise.
 * Each timeout goes through Tick, which hands OnTimer to DispatchEvent unless a handler is already
 * running or no handler is set. The class info lets the form reader set Enabled, Interval and
 * OnTimer by name.
 */
#include "Timer.h"

#include <QTimer>

#include "Dispatch.h"
#include "PropertyValues.h"

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner), FTimer(std::make_unique<QTimer>()) {
  // The QTimer is both sender and context, and the component owns it, so no timeout reaches a
  // destroyed component.
  QObject::connect(FTimer.get(), &QTimer::timeout, FTimer.get(), [this] { Tick(); });
  // Starts the timer with the defaults: enabled, every 1000 ms.
  Update();
}

TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool Value) {
  FEnabled = Value;
  Update();
}

void TTimer::SetInterval(int Value) {
  // A negative value is refused before any state changes; 0 is accepted and makes Update stop the
  // timer.
  if (Value < 0) {
    throw Exception("Interval " + std::to_string(Value) + " is negative");
  }
  FInterval = Value;
  Update();
}

void TTimer::Update() {
  if (FEnabled && FInterval > 0) {
    // start restarts a running timer, so a change to either setting counts a full interval from
    // now.
    FTimer->start(FInterval);
  } else {
    FTimer->stop();
  }
}

void TTimer::Tick() {
  if (HandlerRunning() || !OnTimer) {
    return;
  }
  DispatchEvent([this] { OnTimer(*this); });
}

const TClassInfo& TTimer::StaticClassInfo() {
  static const TClassInfo info{
      "TTimer",
      &TComponent::StaticClassInfo(),
      [](TComponent* owner) -> TComponent* { return new TTimer(owner); },
      {
          Property<TTimer>("Enabled", TPropKind::Boolean,
                           [](TTimer& t, const TPropValue& v) { t.SetEnabled(v.Boolean); }),
          Property<TTimer>("Interval", TPropKind::Integer,
                           [](TTimer& t, const TPropValue& v) { t.SetInterval(IntValue(v)); }),
          Property<TTimer>("OnTimer", TPropKind::Method,
                           [](TTimer& t, const TPropValue& v) {
                             t.OnTimer = MethodAs<TNotifyEvent>(v, "OnTimer");
                           }),
      },
      {},
      {}};
  return info;
}
