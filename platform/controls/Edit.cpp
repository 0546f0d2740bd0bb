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
#include "ScopedFlag.h"
#include "Text.h"

namespace {
bool IsControl(char Key) {
  const auto byte = static_cast<unsigned char>(Key);
  return byte < 32 || byte == 127;
}

// What a typed character becomes once OnKeyPress has handed Key back: the
// character itself when left as it was, else the byte put in its place.
QString KeyCharacter(char Key, char Typed, const QString& Character) {
  return Key == Typed ? Character : QString(QChar(static_cast<unsigned char>(Key)));
}

// What After holds that Before did not: the stretch between their common
// beginning and their common end, widened so as not to split a character
// of two UTF-16 units. Empty when After only lost characters.
QString NewPart(const QString& Before, const QString& After) {
  qsizetype start = 0;
  while (start < Before.size() && start < After.size() && Before[start] == After[start]) {
    ++start;
  }
  qsizetype end = 0;
  while (end < Before.size() - start && end < After.size() - start &&
         Before[Before.size() - 1 - end] == After[After.size() - 1 - end]) {
    ++end;
  }
  qsizetype last = After.size() - end;  // one past the new stretch
  if (start == last) {
    return {};
  }
  if (start > 0 && After[start].isLowSurrogate()) {
    --start;
  }
  if (last < After.size() && After[last].isLowSurrogate()) {
    ++last;
  }
  return After.mid(start, last - start);
}
}  // namespace

// Every road by which text can enter a QLineEdit without a typed character
// is overridden here and sent through TEdit::AcceptsText: the paste
// shortcuts, the context menu's paste, the middle-button paste of the
// selection, drops, and input-method commits.
//
// Whatever else changes the text (the accessibility interface, which sets
// the whole text, code that reaches the QLineEdit, undo and redo) is judged
// once the change is made, in TEdit::TextChanged.
class TEditWidget : public QLineEdit {
 public:
  explicit TEditWidget(TEdit& edit) : FEdit(edit) {
    QObject::connect(this, &QLineEdit::textChanged, this,
                     [this](const QString& text) { FEdit.TextChanged(text); });
  }

  // Inserts Text at the cursor (over the selection) when the filter lets it.
  void InsertOffered(const QString& text) {
    if (text.isEmpty() || !FEdit.AcceptsText(FromQString(text))) {
      return;
    }
    Take(FEdit.Cased(text));
  }

  // Inserts text the box has judged already.
  void Take(const QString& text) {
    TScopedFlag taking(FEdit.FTaking);  // judged already
    insert(text);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->matches(QKeySequence::Paste)) {
      InsertOffered(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
      event->accept();
      return;
    }
    QString text = event->text();
    // Delete comes with the text 0x7F, yet it is an editing key like Home
    // or the arrows, not a typed character.
    if (text.isEmpty() || event->key() == Qt::Key_Delete) {
      QLineEdit::keyPressEvent(event);  // navigation, deletion without a character
      return;
    }
    if (text.toUcs4().size() > 1) {
      // Several characters from one key (an input method, some layouts):
      // each is typed in turn, and only the text they become goes in.
      QString typed = FEdit.TypedText(text);
      if (!typed.isEmpty()) {
        Take(FEdit.Cased(typed));
      }
      event->accept();
      return;
    }
    QByteArray bytes = text.toUtf8();
    char key = bytes[0];
    const char typed = key;
    if (!FEdit.KeyPress(key) || key == 0) {
      event->accept();
      return;
    }
    if (IsControl(key)) {
      // A control character acts as it normally does (backspace deletes,
      // Return goes on to the form's default button).
      QLineEdit::keyPressEvent(event);
      return;
    }
    Take(FEdit.Cased(KeyCharacter(key, typed, text)));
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
  if (!AcceptsText(Value)) {
    throw Exception("Text \"" + Value + "\" refused by the box's key filter");
  }
  TScopedFlag taking(FTaking);
  FEdit->setText(Cased(ToQString(Value)));
}

void TEdit::SetCharCase(TEditCharCase Value) {
  FCharCase = Value;
  TScopedFlag taking(FTaking);
  FEdit->setText(Cased(FEdit->text()));
}

void TEdit::SetMaxLength(int Value) {
  if (Value < 0) {
    throw Exception("MaxLength " + std::to_string(Value) + " is negative");
  }
  FMaxLength = Value;
  TScopedFlag taking(FTaking);  // at most a cut
  // 32767 is Qt's own "no limit".
  FEdit->setMaxLength(Value == 0 ? 32767 : Value);
}

void TEdit::TextChanged(const QString& Text) {
  if (FTaking) {
    FHeld = FromQString(Text);
    return;
  }
  // A change the box did not make itself: what it adds is offered to the
  // filter as pasted text is, and the box goes back to what it held when
  // the filter refuses it. Qt has already cut it to MaxLength.
  const QString held = ToQString(FHeld);
  const QString added = NewPart(held, Text);
  TScopedFlag taking(FTaking);
  if (!added.isEmpty() && !AcceptsText(FromQString(added))) {
    FEdit->setText(held);
  } else if (const QString cased = Cased(Text); cased != Text) {
    FEdit->setText(cased);
  } else {
    FHeld = FromQString(Text);
  }
}

bool TEdit::KeyPress(char& Key) {
  if (!OnKeyPress) {
    return true;
  }
  return DispatchEvent([this, &Key] { OnKeyPress(*this, Key); });
}

QString TEdit::TypedText(const QString& Text) {
  QString taken;
  for (char32_t code : Text.toUcs4()) {
    const QString character = QString::fromUcs4(&code, 1);
    const QByteArray bytes = character.toUtf8();
    if (bytes.size() == 1) {
      char key = bytes[0];
      // A control character inside such a text is no editing command: the
      // key event stands for one key only, and a line break has no place in
      // a one-line box.
      if (KeyPress(key) && key != 0 && !IsControl(key)) {
        taken += KeyCharacter(key, bytes[0], character);
      }
      continue;
    }
    // The box holds characters, not loose bytes of one: a character of
    // several bytes goes in only when every byte is left as it was. Each
    // byte is still handed over.
    bool whole = true;
    for (char byte : bytes) {
      char key = byte;
      whole = KeyPress(key) && key == byte && whole;
    }
    if (whole) {
      taken += character;
    }
  }
  return taken;
}

bool TEdit::AcceptsText(const std::string& Text) {
  for (char byte : Text) {
    if (IsControl(byte)) {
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
