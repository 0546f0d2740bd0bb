#pragma once

// TProcess: one child program run from a command line, with its standard
// streams on pipes when asked.
//
// Execute prepares everything (pipes, arguments, the PATH lookup, the
// environment) before it forks; the child then only rearranges descriptors,
// resets its signals and runs the program. The child starts with an empty
// signal mask and every signal at its default, but for those this program
// was started with ignored (InheritedSignals.h), which stay ignored. A program that is found but
// cannot be run ends the child at once with exit status 127; Execute does
// not learn of it. Every failure of Execute leaves no child and no new
// descriptor behind.
//
// Destroying a TProcess closes the pipes that are still open and neither
// terminates nor waits for a running child.

#include <sys/types.h>

#include <memory>
#include <string>

#include "Component.h"
#include "Exception.h"
#include "PipeStream.h"
#include "ProcessOptions.h"

class EProcess : public Exception {
 public:
  using Exception::Exception;
};

class TProcess : public TComponent {
 public:
  explicit TProcess(TComponent* AOwner);
  ~TProcess() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // Stored as given; split into arguments by Execute (see CommandLine.h).
  const std::string& CommandLine() const { return FCommandLine; }
  void SetCommandLine(std::string Value) { FCommandLine = std::move(Value); }

  TProcessOptions Options() const { return FOptions; }
  void SetOptions(TProcessOptions Value) { FOptions = Value; }

  // Runs the child and returns without waiting for it (unless
  // poWaitOnExit). Raises EProcess with:
  //   "Failed to create pipes"             a pipe cannot be made;
  //   "Cannot execute empty command-line"  the command line gives no argument;
  //   "Executable not found: "<name>""     no file of the first argument's name
  //                                        exists, here or in a PATH directory;
  //   "Failed to Fork process"             no child process can be created.
  // Pipes of an earlier run that are still open are closed first.
  void Execute();

  // The parent's ends of the pipes; nullptr when not piped or closed.
  TOutputPipeStream* Input() const { return FInput.get(); }
  TInputPipeStream* Output() const { return FOutput.get(); }
  TInputPipeStream* Stderr() const { return FStderr.get(); }

  // Each closes the parent's end of that pipe and discards its stream.
  void CloseInput();
  void CloseOutput();
  void CloseStderr();

  // SIGTERM; when that was sent and the child still runs (a WNOHANG wait,
  // which collects a child that has ended), SIGKILL right away. The exit
  // code is not used on POSIX. True when SIGTERM was sent.
  bool Terminate(int AExitCode);

  // Sends SIGCONT, for a child run with poRunSuspended.
  bool Resume();

  // Blocks until the child has ended and collects it; at once when it has
  // been collected already. EINTR is retried; a child that is no longer
  // ours to wait for (ECHILD) counts as ended. True when a child was
  // collected by this call or before.
  bool WaitOnExit();

  // True while the child has not ended; asks without waiting and collects
  // a child that has ended.
  bool Running();

  // The last executed child's process ID, 0 before the first run.
  pid_t ProcessID() const { return FProcessID; }
  // The raw wait status once the child has been collected, else -1.
  int ExitStatus() const { return FExitStatus; }
  // The child's exit code when it exited, else -1.
  int ExitCode() const;

 private:
  void Collected(int status);

  std::string FCommandLine;
  TProcessOptions FOptions;
  std::unique_ptr<TOutputPipeStream> FInput;
  std::unique_ptr<TInputPipeStream> FOutput;
  std::unique_ptr<TInputPipeStream> FStderr;
  pid_t FProcessID = 0;
  bool FRunning = false;  // started and not collected yet
  int FExitStatus = -1;
};
