/*
 * Helpers for the control tests. SetProp looks a property up by name in the instance's class
 * table, checks that the value's kind matches the entry, and passes the value to the entry's
 * setter; the ValueOf functions build those tagged values. PictureData wraps PNG bytes in a header
 * holding a class name and a length. TCapturedExceptions collects the messages the application
 * would show while it exists, WaitFor runs the event loop until a condition holds, and
 * DrawnButtonFeatures reports how a push button was last painted.
 */
#include "Support.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProxyStyle>
#include <QTest>
#include <QThread>
#include <QWidget>

#include "Exception.h"

// An unknown name or a kind mismatch throws before any setter runs; checks on identifiers and
// ranges are left to the entry's Set.
void SetProp(TComponent& Instance, const std::string& Name, const TPropValue& Value) {
  const TPropInfo* info = Instance.ClassInfo().FindProperty(Name);
  if (info == nullptr) {
    throw Exception("no property " + Name + " in " + Instance.ClassName());
  }
  if (info->Kind != Value.Kind) {
    throw Exception("property " + Name + " is of another kind");
  }
  info->Set(Instance, Value);
}

TPropValue IntValueOf(std::int64_t Value) {
  TPropValue v;
  v.Kind = TPropKind::Integer;
  v.Integer = Value;
  return v;
}

TPropValue BoolValueOf(bool Value) {
  TPropValue v;
  v.Kind = TPropKind::Boolean;
  v.Boolean = Value;
  return v;
}

TPropValue StringValueOf(std::string Value, TPropKind Kind) {
  TPropValue v;
  v.Kind = Kind;
  v.Text = std::move(Value);
  return v;
}

TPropValue EnumValueOf(std::string Identifier) {
  return StringValueOf(std::move(Identifier), TPropKind::Enumeration);
}

TPropValue StringsValueOf(std::vector<std::string> Items) {
  TPropValue v;
  v.Kind = TPropKind::Strings;
  v.Items = std::move(Items);
  return v;
}

TPropValue ComponentValueOf(TComponent* Component) {
  TPropValue v;
  v.Kind = TPropKind::Component;
  v.Component = Component;
  return v;
}

TPropValue MethodValueOf(std::any Method) {
  TPropValue v;
  v.Kind = TPropKind::Method;
  v.Method = std::move(Method);
  return v;
}

// The result is one byte holding the class name's length, the 23-character name, the PNG size as
// four bytes with the lowest first, then the PNG itself, which therefore starts at offset 1 + 23 +
// 4 = 28.
std::string PictureData(const QImage& Image) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  Image.save(&buffer, "PNG");
  std::string name = "TPortableNetworkGraphic";
  std::string data(1, static_cast<char>(name.size()));
  data += name;
  auto size = static_cast<std::uint32_t>(png.size());
  for (int i = 0; i < 4; ++i) {
    data += static_cast<char>((size >> (8 * i)) & 0xFF);
  }
  data.append(png.constData(), static_cast<std::size_t>(png.size()));
  return data;
}

// This replaces any handler already set, and the destructor clears it instead of restoring the
// earlier one.
TCapturedExceptions::TCapturedExceptions() {
  Application->OnShowException = [this](const std::string& message) {
    Messages.push_back(message);
  };
}

TCapturedExceptions::~TCapturedExceptions() {
  Application->OnShowException = nullptr;
}

bool WaitFor(const std::function<bool()>& Condition, int TimeoutMs) {
  return QTest::qWaitFor(Condition, TimeoutMs);
}

namespace {
// The application's style, noting each push button it is asked to draw.
class TRecordingStyle : public QProxyStyle {
 public:
  // Only CE_PushButton draws are recorded; every element is still drawn by the base style.
  void drawControl(ControlElement Element, const QStyleOption* Option, QPainter* Painter,
                   const QWidget* Widget) const override {
    if (Element == CE_PushButton) {
      if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(Option)) {
        Drawn.push_back(button->features);
      }
    }
    QProxyStyle::drawControl(Element, Option, Painter, Widget);
  }
  mutable std::vector<QStyleOptionButton::ButtonFeatures> Drawn;
};
}  // namespace

// The local style is installed only for one grab and is removed before it goes out of scope. The
// features returned are those of the last push-button draw, and the function throws if none
// happened.
QStyleOptionButton::ButtonFeatures DrawnButtonFeatures(QWidget& Button) {
  TRecordingStyle style;
  Button.setStyle(&style);
  Button.grab();
  Button.setStyle(nullptr);
  if (style.Drawn.empty()) {
    throw Exception("no push button drawn");
  }
  return style.Drawn.back();
}
