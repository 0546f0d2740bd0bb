#include "Application.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <cstdlib>
#include <iostream>

#include "DefaultFont.h"
#include "Dispatch.h"
#include "Form.h"
#include "FormResource.h"
#include "RegisterControls.h"
#include "TerminationSignals.h"
#include "Text.h"

namespace {
// What the Qt application is made from: the program's name and nothing
// else. QApplication keeps a reference to argc, so both live here for good.
char gDefaultName[] = "zudido";
int gArgc = 1;
char* gArgv[] = {gDefaultName, nullptr};

TApplication* gInstance = nullptr;

void FinishAtExit() {
  // Two registrations (Initialize, end of Run) lead here; the first to run
  // does the work.
  TApplication* instance = gInstance;
  gInstance = nullptr;
  if (instance != nullptr) {
    instance->Finish(/*FreeQt=*/false);
    delete instance;
  }
}
}  // namespace

void SetApplicationArgs(int argc, char** argv) {
  // The tool reads no options, and neither may Qt: its own (-style,
  // -reverse, -qwindowtitle, -geometry) would change the window.
  if (argc > 0 && argv != nullptr && argv[0] != nullptr) {
    gArgv[0] = argv[0];
  }
}

constinit const TApplicationRef Application;

TApplication* TApplicationRef::Get() {
  if (gInstance == nullptr) {
    gInstance = new TApplication();
  }
  return gInstance;
}

TApplication* TApplicationRef::Existing() {
  return gInstance;
}

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() {
  Finish();
}

void TApplication::SetTitle(const std::string& Value) {
  FTitle = Value;
  if (FQtApplication != nullptr) {
    QCoreApplication::setApplicationName(ToQString(Value));
  }
}

void TApplication::Initialize() {
  if (FQtApplication != nullptr) {
    return;
  }
  FQtApplication = std::make_unique<QApplication>(gArgc, gArgv);
  // The event loop ends when the main form closes, not with the last window.
  QApplication::setQuitOnLastWindowClosed(false);
  // Only the application name: a display name would be appended to every
  // window's caption.
  QCoreApplication::setApplicationName(ToQString(FTitle));
  RegisterControlClasses();
  ApplyDefaultLook();
  WatchTerminationSignals();
  std::atexit(FinishAtExit);
}

void TApplication::WatchTerminationSignals() {
  const int descriptor = TerminationSignalDescriptor();
  if (FQtApplication == nullptr || descriptor < 0 || FSignalNotifier != nullptr) {
    return;
  }
  FSignalNotifier = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
  QObject::connect(FSignalNotifier.get(), &QSocketNotifier::activated,
                   [this] { DispatchEvent([this] { TerminationSignalled(); }); });
}

void TApplication::TerminationSignalled() {
  // Several signals may wait in the pipe: they close the form once.
  if (!TakeTerminationSignals()) {
    return;
  }
  if (FMainForm != nullptr) {
    FMainForm->Close();
  } else {
    Terminate();
  }
}

void TApplication::InitForm(TForm& Form) {
  if (!InitResourceComponent(Form)) {
    throw Exception("Form resource " + Form.ClassName() + " not found");
  }
  Form.DoCreate();
  if (FMainForm == nullptr) {
    FMainForm = &Form;
  }
}

void TApplication::Run() {
  if (FQtApplication == nullptr) {
    throw Exception("The application is not initialised");
  }
  if (FMainForm != nullptr) {
    FMainForm->Show();
    QApplication::exec();
  }
  // Registered after everything Qt has set up so far, so it runs before any
  // of that is torn down.
  std::atexit(FinishAtExit);
}

void TApplication::Terminate() {
  QCoreApplication::quit();
}

void TApplication::FormClosed(TForm& Form) {
  if (&Form == FMainForm) {
    Terminate();
  }
}

void TApplication::FormDestroyed(TForm& Form) {
  if (&Form == FMainForm) {
    FMainForm = nullptr;
  }
}

void TApplication::HandleException(const std::exception& Error) {
  const auto* own = dynamic_cast<const Exception*>(&Error);
  std::string message = own != nullptr ? own->Message() : std::string(Error.what());
  if (OnShowException) {
    OnShowException(message);
    return;
  }
  if (FQtApplication == nullptr) {
    std::cerr << message << '\n';
    return;
  }
  QWidget* parent = FMainForm != nullptr && FMainForm->Visible() ? FMainForm->Handle() : nullptr;
  QMessageBox box(QMessageBox::Critical, ToQString(FTitle), ToQString(message), QMessageBox::Ok,
                  parent);
  box.exec();
}

void TApplication::Finish(bool FreeQt) {
  // The forms go first, each OnDestroy first, while Qt is still whole.
  DestroyComponents();
  FMainForm = nullptr;
  FSignalNotifier.reset();
  if (FreeQt) {
    FQtApplication.reset();
  } else {
    // After main has returned, parts of Qt set up late (input devices,
    // caches) may already have been torn down by their own static
    // destructors, and ~QApplication would touch them. The process is ending:
    // the operating system takes the Qt application back.
    static_cast<void>(FQtApplication.release());
  }
}
