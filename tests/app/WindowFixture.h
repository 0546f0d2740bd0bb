#pragma once

// The window as the program creates it (through the application object and
// its registered description), with the executable's path pointed at a
// temporary folder whose vnc/OSXvnc-server is a script the test writes.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "Application.h"
#include "Fvncserver.h"

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Writes vnc/OSXvnc-server: a shell script that first records its
  // arguments (args.N, N counting the starts) and its pid, then runs Body.
  void WriteServer(const std::string& body);
  // Frees the window the way the end of the program does.
  void DestroyWindow();

  std::vector<std::string> Log() const;
  int ServerStarts() const;
  std::vector<std::string> ServerArgs(int start) const;
  std::vector<int> ServerPids() const;
  bool FileExists(const std::string& name) const;

  // Runs the event loop until done() holds; false after the deadline.
  static bool WaitUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds deadline = std::chrono::seconds(20));

  std::string FDir;  // ends with '/'
  TForm1* FForm = nullptr;
  std::vector<std::string> FMessages;
};

// Presses the button as the mouse does, through the layer's event dispatch,
// so that an exception goes to the application's handling.
void Press(TButton& button);

// Whether pid is a child of the test process (a server the window started)
// that has not been collected: running, or ended and not waited for. A
// collected child's pid may be another process's by now.
bool IsUncollectedChild(int pid);
