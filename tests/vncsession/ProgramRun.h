#pragma once

// One test program (the repeater, the viewer) run by a test: its standard
// output read as lines with bounded waits, its exit awaited with a bound.
// The program is killed and collected when the owner goes away, so that a
// failing test leaves nothing running.

#include <memory>
#include <string>
#include <vector>

#include "LineReader.h"
#include "Process.h"

class TProgramRun {
 public:
  explicit TProgramRun(const std::string& CommandLine);
  ~TProgramRun();
  TProgramRun(const TProgramRun&) = delete;
  TProgramRun& operator=(const TProgramRun&) = delete;

  pid_t ProcessID() const { return FProcess->ProcessID(); }

  // The next line of standard output (without its line feed), waiting at
  // most TimeoutMs; std::runtime_error on timeout or end of output.
  std::string NextLine(long TimeoutMs);
  // Reads lines until one ends with Suffix after the leading "<ms> " of an
  // event line, or equals Suffix; returns it. std::runtime_error naming
  // Suffix and the lines read when it does not come within TimeoutMs.
  std::string WaitForLine(const std::string& Suffix, long TimeoutMs);
  // Every line read so far.
  const std::vector<std::string>& Lines() const { return FReader.Lines(); }

  // Waits at most TimeoutMs for the program to end; its exit code, or -1
  // when it did not end by itself (then it is killed) or died by a signal.
  int WaitForExit(long TimeoutMs);
  // What the program wrote on standard error, once it has ended.
  std::string Stderr();

  // Sends the signal while the program has not been collected; after
  // that, nothing.
  void Signal(int Number);

 private:
  std::unique_ptr<TProcess> FProcess;
  TLineReader FReader;  // its standard output
};

// The milliseconds at the start of a repeater event line "<ms> <event>".
long EventTime(const std::string& Line);

// Starts Argv (its program first, by path) with exactly the variables of
// Environment ("NAME=value"), its standard input on /dev/null, its
// standard output and error on StdOut and StdErr (-1: /dev/null), and
// ParentDeathSignal as TChildPlan takes it (0: none). Returns the child's
// process ID, the caller's to collect; std::runtime_error when no child
// could be made.
pid_t LaunchProgram(std::vector<std::string> Argv, std::vector<std::string> Environment, int StdOut,
                    int StdErr, int ParentDeathSignal = 0);
