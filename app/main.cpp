#include "Application.h"
#include "Fvncserver.h"
#include "InheritedSignals.h"
#include "Runtime.h"
#include "TerminationSignals.h"

int main(int argc, char** argv) {
  // Before anything sets a disposition of its own: the server keeps ignored
  // what the tool was started with ignored (under nohup, say).
  RecordInheritedSignals();
  // Then at once, so that a signal during start-up waits for the event loop
  // instead of ending the program there.
  CloseMainFormOnTerminationSignals();
  SetParamStr0(argc > 0 ? argv[0] : "");
  SetApplicationArgs(argc, argv);

  Application->SetTitle("ZU Dido");
  Application->Initialize();
  Application->CreateForm(Form1);
  Application->Run();
  return 0;
}
