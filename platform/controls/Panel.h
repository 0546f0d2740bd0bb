#pragma once

// TPanel: a plain container for other controls; it shows no caption and
// takes no focus itself (its children do).

#include "Control.h"

class TPanel : public TWinControl {
 public:
  explicit TPanel(TComponent* AOwner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};
