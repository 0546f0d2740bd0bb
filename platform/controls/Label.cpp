/*
 * Wraps a QLabel that shows the caption as plain text aligned to the top left. The caption is kept
 * as the UTF-8 string it was set to.
 */
#include "Label.h"

#include <QLabel>

#include "PropertyValues.h"
#include "Text.h"

TLabel::TLabel(TComponent* AOwner)
    : TControl(AOwner, new QLabel()), FLabel(static_cast<QLabel*>(Handle())) {
  FLabel->setFocusPolicy(Qt::NoFocus);
  FLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Shown as text, never as markup: a caption holds whatever bytes it is set to.
  FLabel->setTextFormat(Qt::PlainText);
}

void TLabel::SetCaption(const std::string& Value) {
  // The caption is stored as given, so Caption() returns exactly these bytes whatever the
  // conversion to QString does.
  FCaption = Value;
  FLabel->setText(ToQString(Value));
}

const TClassInfo& TLabel::StaticClassInfo() {
  static const TClassInfo info{
      "TLabel",
      &TControl::StaticClassInfo(),
      [](TComponent* owner) -> TComponent* { return new TLabel(owner); },
      {
          Property<TLabel>("Caption", TPropKind::String,
                           [](TLabel& l, const TPropValue& v) { l.SetCaption(v.Text); }),
          Property<TLabel>("ParentColor", TPropKind::Boolean,
                           [](TLabel& l, const TPropValue& v) { l.SetParentColor(v.Boolean); }),
      },
      {},
      {}};
  return info;
}
