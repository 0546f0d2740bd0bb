// A program shaped like the tool's main block: it returns from main with its
// window still alive and relies on the end of the program to free it. The
// test reads its output: the window's OnDestroy must come after main, with
// every component still there.
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "Application.h"
#include "WindowForm.h"

namespace {
TForm1* Form1 = nullptr;
}

int main(int argc, char** argv) {
  // Registered before the application's own handler, so it runs after it:
  // its line shows that freeing the window ended well.
  std::atexit([] {
    std::printf("Exit handlers done, application %s\n",
                TApplicationRef::Existing() == nullptr ? "freed" : "still there");
    std::fflush(stdout);
  });
  SetApplicationArgs(argc, argv);
  Application->SetTitle("ZU Dido");
  Application->Initialize();
  TForm1::DestroyHook = [](TForm1& form) {
    form.Memo1->Lines().Add("closing");
    std::printf("OnDestroy with %d components, %d log lines\n", form.ComponentCount(),
                form.Memo1->Lines().Count());
    std::fflush(stdout);
  };
  Application->CreateForm(Form1);
  QTimer::singleShot(0, [] {
    // Input on the way makes Qt set up parts of itself late, as use does.
    QTest::keyClicks(Form1->editID->Handle(), "12");
    QTest::mouseClick(Form1->cbLogging->Handle(), Qt::LeftButton);
    Form1->Close();
  });
  Application->Run();
  std::printf("Run returned, window %s\n", Form1->Visible() ? "shown" : "hidden");
  std::fflush(stdout);
  return 0;
}
