#include "Application.h"
#include "Fvncserver.h"
#include "Runtime.h"

int main(int argc, char** argv) {
  SetParamStr0(argc > 0 ? argv[0] : "");
  SetApplicationArgs(argc, argv);

  Application->SetTitle("ZU Dido");
  Application->Initialize();
  Application->CreateForm(Form1);
  Application->Run();
  return 0;
}
