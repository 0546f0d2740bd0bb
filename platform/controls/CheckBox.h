#pragma once

// TCheckBox: a box with a caption that the user ticks and unticks.

#include <string>

#include "Control.h"
#include "Events.h"

class QCheckBox;

class TCheckBox : public TControl {
 public:
  explicit TCheckBox(TComponent* AOwner);

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);

  // True exactly while the box is ticked.
  bool Checked() const;
  // Ticks or unticks the box; a change runs OnChange as the user's does.
  void SetChecked(bool Value);

  // Runs after each change of the ticked state, whoever made it.
  TNotifyEvent OnChange;

  bool CanFocus() const override { return true; }

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

 private:
  QCheckBox* FCheckBox;
  std::string FCaption;
};
