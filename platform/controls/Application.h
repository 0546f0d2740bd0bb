#pragma once

// The application object: owns the Qt application and the forms.
//
//   Application->SetTitle("...");
//   Application->Initialize();
//   Application->CreateForm(Form1);
//   Application->Run();
//
// End of the program: Initialize registers, and the end of Run registers
// again, a handler with std::atexit that frees the application object with
// its forms (each runs OnDestroy, then frees its components). So after main
// returns every form is freed, OnDestroy first, while the widgets are still
// whole: the registration at the end of Run comes after everything Qt set up
// while the program ran, so the handler runs before any of it is torn down.
// The Qt application object itself is not destroyed at exit (see Finish).

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "Component.h"
#include "Exception.h"

class QApplication;
class QSocketNotifier;
class TForm;

// Hands over main's argument vector before Initialize. Only its first
// element, the program's name, reaches the Qt application: every other
// argument is ignored, Qt's own options (-style, -reverse, -geometry, ...)
// among them. The name must live as long as the program.
void SetApplicationArgs(int argc, char** argv);

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  const std::string& Title() const { return FTitle; }
  // The application's name towards the desktop; window captions stay the
  // forms' own.
  void SetTitle(const std::string& Value);

  // Creates the Qt application (once), registers the control classes,
  // picks the default font and, when CloseMainFormOnTerminationSignals
  // (TerminationSignals.h) was called, watches for those signals. Later calls
  // do nothing.
  void Initialize();
  bool Initialized() const { return FQtApplication != nullptr; }

  // Creates a T owned by the application, stores it in Reference, reads the
  // description registered under T's class name into it and runs its
  // OnCreate. The first form created is the main form. Raises Exception when
  // no description is registered for the class; on any failure the form is
  // freed, Reference is set to nullptr and the exception passes out.
  template <class T>
  void CreateForm(T*& Reference) {
    Reference = nullptr;
    T* form = new T(this);
    Reference = form;
    try {
      InitForm(*form);
    } catch (...) {
      Reference = nullptr;
      delete form;
      throw;
    }
  }

  TForm* MainForm() const { return FMainForm; }

  // Shows the main form and runs the event loop until the main form is
  // closed. Closing hides the form; it is not freed here.
  void Run();
  // Ends the event loop (Run returns).
  void Terminate();

  // The default handling of an exception that left an event handler: a
  // message box with the exception's message; the caller's event loop goes
  // on. When OnShowException is set, it receives the message instead.
  void HandleException(const std::exception& Error);
  std::function<void(const std::string& Message)> OnShowException;

  // Called by a form whose window was closed, and by a form being freed.
  void FormClosed(TForm& Form);
  void FormDestroyed(TForm& Form);

  // From now on, while an event loop runs, a termination signal closes the
  // main form (or, with none, ends the event loop); see TerminationSignals.h.
  // Does nothing before Initialize, when the signals are not watched for, and
  // when it already watches.
  void WatchTerminationSignals();

  // Frees the forms (each runs OnDestroy first) and then, when FreeQt, the
  // Qt application. Safe to call more than once. The end of the program
  // calls it with FreeQt false (see the top of this header).
  void Finish(bool FreeQt = true);

 private:
  void InitForm(TForm& Form);
  void TerminationSignalled();

  std::string FTitle;
  std::unique_ptr<QApplication> FQtApplication;
  std::unique_ptr<QSocketNotifier> FSignalNotifier;
  TForm* FMainForm = nullptr;
};

// Stands for the one application object wherever TApplication* is written:
// Application->Initialize(). It is constant-initialised, so it can be used
// from any static initialiser; the object itself is made on first use.
class TApplicationRef {
 public:
  constexpr TApplicationRef() = default;
  TApplication* operator->() const { return Get(); }
  TApplication& operator*() const { return *Get(); }
  operator TApplication*() const { return Get(); }  // NOLINT: stands for the pointer
  static TApplication* Get();
  // The application object when it exists, without making one.
  static TApplication* Existing();
};

extern constinit const TApplicationRef Application;
