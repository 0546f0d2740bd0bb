#pragma once

// TButton: a push button.

#include <string>

#include "Control.h"
#include "Events.h"

class QPushButton;

class TButton : public TControl {
 public:
  explicit TButton(TComponent* AOwner);

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);

  // The form's default button: the Return key presses it from anywhere in
  // the form (TForm::DefaultButton), and the style draws it with the mark of
  // a dialog's default button. Return reaches it only through the form.
  bool Default() const { return FDefault; }
  void SetDefault(bool Value);

  // Kept as stored: the spacing between border and caption.
  int InnerBorder() const { return FInnerBorder; }
  void SetInnerBorder(int Value) { FInnerBorder = Value; }

  TNotifyEvent OnClick;

  // Runs OnClick; its exception passes out. A press of the widget (mouse,
  // keyboard, Return as default button) calls it through DispatchEvent.
  void Click();

  bool CanFocus() const override { return true; }

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

 private:
  QPushButton* FButton;
  std::string FCaption;
  bool FDefault = false;
  int FInnerBorder = 0;
};
