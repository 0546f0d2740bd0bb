#pragma once

// TForm: a top-level window.
//
// Height and Width are those of the client area (Qt's widget size, frame
// excluded); ClientHeight and ClientWidth are the same measure. Setting the
// height lays the aligned controls out at once, shown or not.
//
// Lifetime: a form is normally owned by the application. Freeing it through
// its owner (or TComponentDeleter) runs OnDestroy first, then frees the
// components it owns while the form is still whole.

#include <string>

#include "Control.h"
#include "Events.h"

class TButton;

class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* AOwner);
  ~TForm() override;

  // The window title, UTF-8.
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);

  // The control focused when the form is first shown; nullptr for none.
  TControl* ActiveControl() const { return FActiveControl; }
  void SetActiveControl(TControl* Value) { FActiveControl = Value; }

  // Kept as stored; the form shows no scroll bars.
  int HorzScrollBarPage() const { return FHorzScrollBarPage; }
  int VertScrollBarPage() const { return FVertScrollBarPage; }
  void SetHorzScrollBarPage(int Value) { FHorzScrollBarPage = Value; }
  void SetVertScrollBarPage(int Value) { FVertScrollBarPage = Value; }

  // The window icon from a BMP file preceded by its 32-bit little-endian
  // size; raises Exception when the data is no readable bitmap.
  void SetIconData(const std::string& Data);

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;

  // Runs OnCreate; its exception passes out (the application's CreateForm
  // then fails).
  void DoCreate();

  // Shows the window; the first time, the ActiveControl takes the focus.
  void Show();
  void Hide();
  bool Visible() const;
  // Closes the window as its close button does: hides it; when it is the
  // application's main form, the event loop ends.
  void Close();

  // The first button with Default set, anywhere in the form; the Return key
  // presses it.
  TButton* DefaultButton() const;

  // Runs OnDestroy (an exception from it goes to the application's handling),
  // then frees the owned components.
  void BeforeDestruction() override;
  // Lays the controls out and sets the tab order once the description is read.
  void Loaded() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

 protected:
  // Rebuilds the window's tab chain: each parent's focusable children in
  // TabOrder, a container's children right after the container's place.
  void ChildrenChanged() override;

 private:
  friend class TFormWidget;
  void WidgetClosed();
  bool ReturnPressed();
  bool Contains(const TControl* Control) const;

  std::string FCaption;
  TControl* FActiveControl = nullptr;
  int FHorzScrollBarPage = 0;
  int FVertScrollBarPage = 0;
  bool FShown = false;
  bool FDestroying = false;
};
