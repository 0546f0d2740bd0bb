#pragma once

// A stand-in for the program's window class: the published fields and
// handlers that the window's stored description names, with handlers that
// only record what reached them. The tests read the real description into it.

#include <functional>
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

class TForm1 : public TForm {
 public:
  explicit TForm1(TComponent* AOwner) : TForm(AOwner) {}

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

  void btnStartStopClick(TObject& Sender);
  void cbLoggingChange(TObject& Sender);
  void FormCreate(TObject& Sender);
  void FormDestroy(TObject& Sender);
  void Timer1Timer(TObject& Sender);
  void editIDKeyPress(TObject& Sender, char& Key);

  int Clicks = 0;
  int Changes = 0;
  int Ticks = 0;
  int HeightAtCreate = -1;
  int PanelHeightAtCreate = -1;
  // Run at the end of FormCreate and FormDestroy when set.
  static std::function<void(TForm1&)> CreateHook;
  static std::function<void(TForm1&)> DestroyHook;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

// A form class for which no description is registered.
class TNoDescriptionForm : public TForm {
 public:
  explicit TNoDescriptionForm(TComponent* AOwner) : TForm(AOwner) {}
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};
