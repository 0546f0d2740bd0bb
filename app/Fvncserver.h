#pragma once

// The remote-help window. Its controls, their layout and the binding of
// their events come from the stored description app/Fvncserver.lfm; this
// class holds what the window does.

#include <cstdint>
#include <string>

#include "Button.h"
#include "CheckBox.h"
#include "Edit.h"
#include "Form.h"
#include "Image.h"
#include "Label.h"
#include "Memo.h"
#include "Panel.h"
#include "Timer.h"
#include "UServerProcess.h"

class TForm1 : public TForm {
 public:
  using TForm::TForm;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // Published: the stored description fills these by name.
  TButton* btnStartStop = nullptr;
  TCheckBox* cbLogging = nullptr;
  TCheckBox* cbAutoRestart = nullptr;
  TEdit* editID = nullptr;
  TImage* Image1 = nullptr;
  TLabel* Label1 = nullptr;
  TLabel* lbStatus = nullptr;
  TMemo* Memo1 = nullptr;
  TPanel* Panel1 = nullptr;
  TTimer* Timer1 = nullptr;

  // Published handlers, bound by name from the stored description (all but
  // serverLineEvent, which FormCreate binds to the supervisor).
  void btnStartStopClick(TObject& Sender);
  void cbLoggingChange(TObject& Sender);
  void FormCreate(TObject& Sender);
  void FormDestroy(TObject& Sender);
  void Timer1Timer(TObject& Sender);
  void editIDKeyPress(TObject& Sender, char& Key);
  void serverLineEvent(TObject& sender, std::int32_t Event, std::string msg);

  // For tests: the supervisor FormCreate made, and the height it kept.
  const TServerProcess& Server() const { return *FServer; }
  std::int32_t FullHeight() const { return FFullHeight; }

 private:
  // Raises Exception ("Invalid ID "<id>": an ID is up to four digits"),
  // after clearing the log and before anything starts, when the ID box
  // holds anything but up to four digits.
  void StartServer();
  void StopServer();

  std::int32_t FFullHeight = 0;
  TServerProcess* FServer = nullptr;
};

// The main window, filled in by Application->CreateForm.
extern TForm1* Form1;
