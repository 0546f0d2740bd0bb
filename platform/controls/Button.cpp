#include "Button.h"

#include <QKeyEvent>
#include <QPushButton>

#include "Dispatch.h"
#include "PropertyValues.h"
#include "Text.h"

namespace {
class TButtonWidget : public QPushButton {
 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // A default QPushButton presses itself on Return with any modifier when
    // it has the focus; the form's plain Return stays the one road.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      QAbstractButton::keyPressEvent(event);  // leaves it to the form
      return;
    }
    QPushButton::keyPressEvent(event);
  }
};
}  // namespace

TButton::TButton(TComponent* AOwner)
    : TControl(AOwner, new TButtonWidget()), FButton(static_cast<QPushButton*>(Handle())) {
  FButton->setFocusPolicy(Qt::StrongFocus);
  // An auto-default button takes the default mark while it has the focus;
  // here the mark stays on the button that Return presses.
  FButton->setAutoDefault(false);
  QObject::connect(FButton, &QPushButton::clicked, FButton,
                   [this] { DispatchEvent([this] { Click(); }); });
}

void TButton::SetCaption(const std::string& Value) {
  FCaption = Value;
  FButton->setText(ToQString(Value));
}

void TButton::SetDefault(bool Value) {
  FDefault = Value;
  // Outside a QDialog this only tells the style to draw the mark.
  FButton->setDefault(Value);
}

void TButton::Click() {
  if (OnClick) {
    OnClick(*this);
  }
}

const TClassInfo& TButton::StaticClassInfo() {
  static const TClassInfo info{
      "TButton",
      &TControl::StaticClassInfo(),
      [](TComponent* owner) -> TComponent* { return new TButton(owner); },
      {
          Property<TButton>("BorderSpacing.InnerBorder", TPropKind::Integer,
                            [](TButton& b, const TPropValue& v) { b.SetInnerBorder(IntValue(v)); }),
          Property<TButton>("Caption", TPropKind::String,
                            [](TButton& b, const TPropValue& v) { b.SetCaption(v.Text); }),
          Property<TButton>("Default", TPropKind::Boolean,
                            [](TButton& b, const TPropValue& v) { b.SetDefault(v.Boolean); }),
          Property<TButton>("OnClick", TPropKind::Method,
                            [](TButton& b, const TPropValue& v) {
                              b.OnClick = MethodAs<TNotifyEvent>(v, "OnClick");
                            }),
      },
      {},
      {}};
  return info;
}
