#pragma once

// TServerProcess: the supervisor of one child program at a time.
//
// Start runs a command line with the child's standard input, output and
// error on pipes of their own and closes the input at once; Poll reads the
// child's standard error one byte at a time, never waiting, and raises each
// line as an event; Stop ends the child (SIGTERM, then SIGKILL) and collects
// it. Everything runs on the caller's thread; events are delivered by a
// direct call before the raising operation goes on, and a handler may call
// Start and Stop from inside an event.
//
// Events (Event, msg):
//   0 "Process started."   Start, after the child runs and its input is closed
//   1 "Process finished."  Stop, as its last step, after the child has ended
//   2 one line            Poll, for each line feed read (without it); Stop,
//                         before event 1, with an unfinished line
//   3 "Pipe closed."       Poll, when its reading ended by an exception
//
// Destroying a supervisor raises no event and neither stops nor waits for a
// running child: its pipes are closed, the child goes on. Stop it first.

#include <cstdint>
#include <functional>
#include <string>

#include "Component.h"
#include "Object.h"

class TProcess;

// sender is the raising supervisor; the parameters are passed by value, so
// msg is the handler's own copy. Empty means unbound.
using TServerEvent = std::function<void(TObject& sender, std::int32_t Event, std::string msg)>;

class TServerProcess : public TComponent {
 public:
  explicit TServerProcess(TComponent* AOwner);
  ~TServerProcess() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const TServerEvent& OnServerEvent() const { return FOnServerEvent; }
  void SetOnServerEvent(TServerEvent Value) { FOnServerEvent = std::move(Value); }

  // True from the end of a successful Start until Stop begins.
  bool Active() const { return FActive; }

  // Does nothing while Active. Otherwise executes CommandLine, closes the
  // child's input, raises event 0 (Active still false), empties the
  // unfinished line and becomes Active. EProcess passes out unchanged when
  // the child cannot be started: no event, not Active, no child, no pipe.
  void Start(const std::string& CommandLine);

  // Does nothing unless Active. Otherwise stops being Active, terminates
  // the child, closes its standard error and output, waits until it has
  // ended, raises event 2 with the unfinished line when there is one (kept
  // until the next Start), then event 1.
  void Stop();

  // While Active: throws away what waits in the child's standard output,
  // then reads its standard error until the pipe is empty. A child that has
  // ended or closed its standard error is noticed once its bytes are read:
  // the read at end of file fails. True when an exception ended the reading
  // (a failed read, or one a line's handler let out); event 3 has then been
  // raised. False otherwise, also when not Active.
  bool Poll();

 protected:
  // Calls the bound handler, if any, with this supervisor as sender.
  void DoEvent(std::int32_t Event, const std::string& msg);

 private:
  bool ReadOutput();
  bool StderrReadable() const;

  TProcess* FProcess;
  std::string FBuffer;
  TServerEvent FOnServerEvent;
  bool FActive = false;
};
