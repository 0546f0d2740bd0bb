#include "Button.h"

#include <QPushButton>

#include "Dispatch.h"
#include "PropertyValues.h"
#include "Text.h"

TButton::TButton(TComponent* AOwner)
    : TControl(AOwner, new QPushButton()), FButton(static_cast<QPushButton*>(Handle())) {
  FButton->setFocusPolicy(Qt::StrongFocus);
  FButton->setAutoDefault(false);
  QObject::connect(FButton, &QPushButton::clicked, FButton,
                   [this] { DispatchEvent([this] { Click(); }); });
}

void TButton::SetCaption(const std::string& Value) {
  FCaption = Value;
  FButton->setText(ToQString(Value));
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
