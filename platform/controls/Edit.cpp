#include "Edit.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

#include "Dispatch.h"
#include "PropertyValues.h"
#include "Text.h"

// Every road by which text can enter a QLineEdit without a typed character
// is overridden here and sent through TEdit::AcceptsText: the paste
// shortcuts, the context menu's paste, the middle-button paste of the
// selection, drops, and input-method commits.
class TEditWidget : public QLineEdit {
 public:
  explicit TEditWidget(TEdit& edit) : FEdit(edit) {}

  // Inserts Text at the cursor (over the selection) when the filter lets it.
  void InsertOffered(const QString& text) {
    if (text.isEmpty() || !FEdit.AcceptsText(FromQString(text))) {
      return;
    }
    insert(FEdit.Cased(text));
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->matches(QKeySequence::Paste)) {
      InsertOffered(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
      event->accept();
      return;
    }
    QString text = event->text();
    if (text.isEmpty()) {
      QLineEdit::keyPressEvent(event);  // navigation, deletion without a character
      return;
    }
    QByteArray bytes = text.toUtf8();
    char key = bytes[0];
    const char typed = key;
    if (!FEdit.KeyPress(key) || key == 0) {
      event->accept();
      return;
    }
    const auto byte = static_cast<unsigned char>(key);
    if (byte < 32 || byte == 127) {
      // A control character acts as it normally does (backspace deletes,
      // Return goes on to the form's default button).
      QLineEdit::keyPressEvent(event);
      return;
    }
    QString character = key == typed ? text : QString(QChar(byte));
    insert(FEdit.Cased(character));
    event->accept();
  }

  void inputMethodEvent(QInputMethodEvent* event) override {
    if (event->commitString().isEmpty()) {
      QLineEdit::inputMethodEvent(event);
      return;
    }
    QString commit = event->commitString();
    // The composition itself goes on as usual; only the committed text is
    // offered to the filter.
    QInputMethodEvent rest(event->preeditString(), event->attributes());
    QLineEdit::inputMethodEvent(&rest);
    InsertOffered(commit);
    event->accept();
  }

  void dropEvent(QDropEvent* event) override {
    if (!event->mimeData()->hasText()) {
      event->ignore();
      return;
    }
    setCursorPosition(cursorPositionAt(event->position().toPoint()));
    deselect();
    InsertOffered(event->mimeData()->text());
    event->acceptProposedAction();
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::MiddleButton) {
      if (QGuiApplication::clipboard()->supportsSelection()) {
        setCursorPosition(cursorPositionAt(event->position().toPoint()));
        deselect();
        InsertOffered(QGuiApplication::clipboard()->text(QClipboard::Selection));
      }
      event->accept();
      return;
    }
    QLineEdit::mouseReleaseEvent(event);
  }

  void contextMenuEvent(QContextMenuEvent* event) override {
    // A menu of our own: Qt's standard one pastes straight into the box.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto add = [&](const char* text, bool enabled, auto slot) {
      QAction* action = menu->addAction(QCoreApplication::translate("QLineEdit", text));
      action->setEnabled(enabled);
      QObject::connect(action, &QAction::triggered, this, slot);
      return action;
    };
    const bool editable = !isReadOnly();
    const bool selected = hasSelectedText();
    add("&Undo", editable && isUndoAvailable(), [this] { undo(); });
    add("&Redo", editable && isRedoAvailable(), [this] { redo(); });
    menu->addSeparator();
    add("Cu&t", editable && selected && echoMode() == Normal, [this] { cut(); });
    add("&Copy", selected && echoMode() == Normal, [this] { copy(); });
    QAction* paste =
        add("&Paste", editable && !QGuiApplication::clipboard()->text().isEmpty(),
            [this] { InsertOffered(QGuiApplication::clipboard()->text(QClipboard::Clipboard)); });
    paste->setObjectName(QStringLiteral("edit-paste"));
    add("Delete", editable && selected, [this] { del(); });
    menu->addSeparator();
    add("Select All", !text().isEmpty(), [this] { selectAll(); });
    menu->popup(event->globalPos());
  }

 private:
  TEdit& FEdit;
};

TEdit::TEdit(TComponent* AOwner)
    : TControl(AOwner, new TEditWidget(*this)), FEdit(static_cast<TEditWidget*>(Handle())) {
  FEdit->setFocusPolicy(Qt::StrongFocus);
  SetMaxLength(0);
}

std::string TEdit::Text() const {
  return FromQString(FEdit->text());
}

void TEdit::SetText(const std::string& Value) {
  FEdit->setText(Cased(ToQString(Value)));
}

void TEdit::SetCharCase(TEditCharCase Value) {
  FCharCase = Value;
  FEdit->setText(Cased(FEdit->text()));
}

void TEdit::SetMaxLength(int Value) {
  if (Value < 0) {
    throw Exception("MaxLength " + std::to_string(Value) + " is negative");
  }
  FMaxLength = Value;
  // 32767 is Qt's own "no limit".
  FEdit->setMaxLength(Value == 0 ? 32767 : Value);
}

bool TEdit::KeyPress(char& Key) {
  if (!OnKeyPress) {
    return true;
  }
  return DispatchEvent([this, &Key] { OnKeyPress(*this, Key); });
}

bool TEdit::AcceptsText(const std::string& Text) {
  for (char byte : Text) {
    auto code = static_cast<unsigned char>(byte);
    if (code < 32 || code == 127) {
      return false;
    }
    char key = byte;
    if (!KeyPress(key) || key != byte) {
      return false;
    }
  }
  return true;
}

QString TEdit::Cased(const QString& Value) const {
  switch (FCharCase) {
    case TEditCharCase::ecUppercase:
      return Value.toUpper();
    case TEditCharCase::ecLowercase:
      return Value.toLower();
    case TEditCharCase::ecNormal:
      break;
  }
  return Value;
}

const TClassInfo& TEdit::StaticClassInfo() {
  static const TClassInfo info{
      "TEdit",
      &TControl::StaticClassInfo(),
      [](TComponent* owner) -> TComponent* { return new TEdit(owner); },
      {
          Property<TEdit>("CharCase", TPropKind::Enumeration,
                          [](TEdit& e, const TPropValue& v) {
                            using C = TEditCharCase;
                            e.SetCharCase(EnumValue<C>(v, {{"ecNormal", C::ecNormal},
                                                           {"ecUppercase", C::ecUppercase},
                                                           {"ecLowercase", C::ecLowercase}}));
                          }),
          Property<TEdit>("MaxLength", TPropKind::Integer,
                          [](TEdit& e, const TPropValue& v) { e.SetMaxLength(IntValue(v)); }),
          Property<TEdit>("OnKeyPress", TPropKind::Method,
                          [](TEdit& e, const TPropValue& v) {
                            e.OnKeyPress = MethodAs<TKeyPressEvent>(v, "OnKeyPress");
                          }),
          Property<TEdit>("Text", TPropKind::String,
                          [](TEdit& e, const TPropValue& v) { e.SetText(v.Text); }),
      },
      {},
      {}};
  return info;
}
