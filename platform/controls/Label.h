#pragma once

// TLabel: a line of text. It takes no focus.

#include <string>

#include "Control.h"

class QLabel;

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* AOwner);

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);

  // Whether the label takes its colour from its parent; kept as stored, the
  // label is drawn in the default colours either way.
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool Value) { FParentColor = Value; }

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

 private:
  QLabel* FLabel;
  std::string FCaption;
  bool FParentColor = true;
};
