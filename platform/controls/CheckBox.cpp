/*
 * Wraps a QCheckBox as a focusable control whose ticked state lives only in the widget: Checked
 * and SetChecked read and write it directly, and only the caption is also kept aside. Every change
 * of state reaches OnChange through DispatchEvent, so a handler's exception never escapes into Qt.
 * The class info lets a form description set Caption, Checked and OnChange by name.
 */
#include "CheckBox.h"

#include <QCheckBox>

#include "Dispatch.h"
#include "PropertyValues.h"
#include "Text.h"

TCheckBox::TCheckBox(TComponent* AOwner)
    : TControl(AOwner, new QCheckBox()), FCheckBox(static_cast<QCheckBox*>(Handle())) {
  FCheckBox->setFocusPolicy(Qt::StrongFocus);
  // toggled comes after the state has changed, for clicks, keys and code.
  QObject::connect(FCheckBox, &QCheckBox::toggled, FCheckBox, [this](bool) {
    // OnChange is looked up when the signal arrives, so a handler assigned after construction
    // still runs; with none set nothing is dispatched.
    if (OnChange) {
      DispatchEvent([this] { OnChange(*this); });
    }
  });
}

void TCheckBox::SetCaption(const std::string& Value) {
  FCaption = Value;
  FCheckBox->setText(ToQString(Value));
}

bool TCheckBox::Checked() const {
  return FCheckBox->isChecked();
}

void TCheckBox::SetChecked(bool Value) {
  // Setting the state the box already has emits no toggled, so OnChange does not run.
  FCheckBox->setChecked(Value);
}

const TClassInfo& TCheckBox::StaticClassInfo() {
  static const TClassInfo info{
      "TCheckBox",
      &TControl::StaticClassInfo(),
      [](TComponent* owner) -> TComponent* { return new TCheckBox(owner); },
      {
          Property<TCheckBox>("Caption", TPropKind::String,
                              [](TCheckBox& c, const TPropValue& v) { c.SetCaption(v.Text); }),
          Property<TCheckBox>("Checked", TPropKind::Boolean,
                              [](TCheckBox& c, const TPropValue& v) { c.SetChecked(v.Boolean); }),
          Property<TCheckBox>("OnChange", TPropKind::Method,
                              [](TCheckBox& c, const TPropValue& v) {
                                c.OnChange = MethodAs<TNotifyEvent>(v, "OnChange");
                              }),
      },
      {},
      {}};
  return info;
}
