#pragma once

// Helpers shared by the controls tests.

#include <QImage>
#include <QString>
#include <QStyleOptionButton>
#include <functional>
#include <string>
#include <vector>

#include "Application.h"
#include "Component.h"
#include "TypInfo.h"

// Sets a stored property through the class's property table, as the form
// reader does.
void SetProp(TComponent& Instance, const std::string& Name, const TPropValue& Value);

TPropValue IntValueOf(std::int64_t Value);
TPropValue BoolValueOf(bool Value);
TPropValue StringValueOf(std::string Value, TPropKind Kind = TPropKind::String);
TPropValue EnumValueOf(std::string Identifier);
TPropValue StringsValueOf(std::vector<std::string> Items);
TPropValue ComponentValueOf(TComponent* Component);
TPropValue MethodValueOf(std::any Method);

// The PNG file of Image, as Picture.Data stores it (class name, size, file).
std::string PictureData(const QImage& Image);

// Captures what the application's exception handling shows while alive.
class TCapturedExceptions {
 public:
  TCapturedExceptions();
  ~TCapturedExceptions();
  TCapturedExceptions(const TCapturedExceptions&) = delete;
  TCapturedExceptions& operator=(const TCapturedExceptions&) = delete;
  std::vector<std::string> Messages;
};

// Processes events until Condition holds or a generous deadline passes.
bool WaitFor(const std::function<bool()>& Condition, int TimeoutMs = 10000);

// The features of the style option with which the style was asked to draw
// Button (a push button's widget) when it last painted; raises Exception
// when it drew no push button.
QStyleOptionButton::ButtonFeatures DrawnButtonFeatures(QWidget& Button);
