/*
 * Drives the real main window against a fake server script inside a per-test temporary folder.
 * SetUpTestSuite initialises the application once, and SetUp then creates the folder, points the
 * executable path into it and creates the form, collecting exception messages in FMessages. Tests
 * call WriteServer to place the script, and the script leaves files that ServerStarts, ServerArgs
 * and ServerPids read back. TearDown destroys the window before it kills and reaps leftover
 * children, then deletes the folder.
 */
#include "WindowFixture.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Runtime.h"

namespace fs = std::filesystem;

// The static flag keeps Initialize to one run per process, and the static arrays keep argv's
// strings alive past this call.
void WindowTest::SetUpTestSuite() {
  static int argc = 1;
  static char name[] = "window_test";
  static char* argv[] = {name, nullptr};
  static bool initialised = false;
  if (!initialised) {
    SetApplicationArgs(argc, argv);
    Application->SetTitle("ZU Dido");
    Application->Initialize();
    initialised = true;
  }
}

void WindowTest::SetUp() {
  // A blank in the folder: the server's path must stay one argument.
  std::string pattern = (fs::temp_directory_path() / "zudido window.XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place inside pattern's buffer, so on success pattern holds the
  // created folder's path.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  FDir = pattern + "/";
  fs::create_directory(FDir + "vnc");
  // The executable's folder becomes FDir, so the window looks for its server at FDir +
  // "./vnc/OSXvnc-server".
  SetParamStr0(FDir + "zudido");
  Application->OnShowException = [this](const std::string& message) {
    FMessages.push_back(message);
  };
  // CreateForm fills the global Form1; the fixture keeps its own pointer so DestroyWindow can
  // clear both.
  Application->CreateForm(Form1);
  FForm = Form1;
  ASSERT_NE(FForm, nullptr);
}

void WindowTest::TearDown() {
  // The window goes first so that it can stop its own server; only children it left behind remain
  // for the loop.
  DestroyWindow();
  // The servers are the test process's children: one that the window did
  // not collect is still the test's to end. A collected one's pid may name
  // someone else's process by now, as may any other pid in the record.
  for (int pid : ServerPids()) {
    if (IsUncollectedChild(pid)) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  Application->OnShowException = nullptr;
  // The error_code overload keeps a failed removal from throwing during teardown.
  std::error_code ignored;
  fs::remove_all(FDir, ignored);
}

void WindowTest::DestroyWindow() {
  if (FForm != nullptr) {
    TComponentDeleter()(FForm);
    FForm = nullptr;
    Form1 = nullptr;
  }
}

void WindowTest::WriteServer(const std::string& body) {
  const std::string path = FDir + "vnc/OSXvnc-server";
  {
    std::ofstream script(path, std::ios::binary | std::ios::trunc);
    // n counts the existing args.* files, so the first start writes args.0 and the second args.1.
    // Writing to part.$$ and then renaming means a reader never sees half a file. dir and n stay
    // visible to Body.
    script << "#!/bin/sh\n"
              "dir=$(dirname \"$0\")\n"
              "n=$(ls \"$dir\" | grep -c '^args\\.')\n"
              "printf '%s\\n' \"$0\" \"$@\" > \"$dir/part.$$\"\n"
              "mv \"$dir/part.$$\" \"$dir/args.$n\"\n"
              "echo $$ >> \"$dir/pids\"\n"
           << body << "\n";
  }
  chmod(path.c_str(), 0755);
}

std::vector<std::string> WindowTest::Log() const {
  std::vector<std::string> lines;
  for (int i = 0; i < FForm->Memo1->Lines().Count(); ++i) {
    lines.push_back(FForm->Memo1->Lines()[i]);
  }
  return lines;
}

int WindowTest::ServerStarts() const {
  int count = 0;
  // Counts consecutive files from args.0 and stops at the first gap.
  while (FileExists("vnc/args." + std::to_string(count))) {
    ++count;
  }
  return count;
}

std::vector<std::string> WindowTest::ServerArgs(int start) const {
  std::ifstream file(FDir + "vnc/args." + std::to_string(start));
  std::vector<std::string> args;
  // One entry per line, with the script's $0 first; an argument that holds a line feed would be
  // split.
  for (std::string line; std::getline(file, line);) {
    args.push_back(line);
  }
  return args;
}

std::vector<int> WindowTest::ServerPids() const {
  std::ifstream file(FDir + "vnc/pids");
  std::vector<int> pids;
  for (int pid; file >> pid;) {
    pids.push_back(pid);
  }
  return pids;
}

bool WindowTest::FileExists(const std::string& name) const {
  return fs::exists(FDir + name);
}

bool WindowTest::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    // done() is checked before the clock, so a condition that holds at the deadline still counts.
    // Each pass lets the event loop run for up to 20 ms, which runs the form's timers, and then
    // sleeps 5 ms.
    if (clock.elapsed() > deadline.count()) {
      return false;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    usleep(5000);
  }
  return true;
}

bool IsUncollectedChild(int pid) {
  siginfo_t info{};
  // WNOWAIT: only a look, the child stays to be collected.
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

void Press(TButton& button) {
  // click() goes through Qt's signal dispatch, just as a real press does.
  static_cast<QPushButton*>(button.Handle())->click();
}
