#include "Memo.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include "PropertyValues.h"
#include "ScopedFlag.h"
#include "Text.h"

namespace {
class TMemoWidget : public QPlainTextEdit {
 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // A box the user cannot edit has no use for Return: it goes on to the
    // form, whose default button takes it.
    if (isReadOnly() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
      event->ignore();
      return;
    }
    QPlainTextEdit::keyPressEvent(event);
  }
};

// One line of the model as one line on screen: bytes that would break or
// end the line are shown by their control pictures.
QString DisplayLine(const std::string& Line) {
  QString text = ToQString(Line);
  for (QChar& c : text) {
    if (c == QChar(0)) {
      c = QChar(0x2400);
    } else if (c == QChar('\r')) {
      c = QChar(0x240D);
    } else if (c == QChar('\n')) {
      c = QChar(0x240A);
    } else if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
      c = QChar(0x2424);
    }
  }
  return text;
}
}  // namespace

void TStrings::Add(std::string Line) {
  FLines.push_back(std::move(Line));
  FMemo.DisplayAppended();
}

void TStrings::Clear() {
  FLines.clear();
  FMemo.DisplayReset();
}

void TStrings::Assign(const std::vector<std::string>& Lines) {
  Clear();
  for (const std::string& line : Lines) {
    Add(line);
  }
}

const std::string& TStrings::Strings(int Index) const {
  if (Index < 0 || Index >= Count()) {
    throw Exception("List index (" + std::to_string(Index) + ") out of bounds");
  }
  return FLines[static_cast<std::size_t>(Index)];
}

std::string TStrings::Text() const {
  std::string text;
  for (const std::string& line : FLines) {
    text += line;
    text += '\n';
  }
  return text;
}

TMemo::TMemo(TComponent* AOwner)
    : TControl(AOwner, new TMemoWidget()),
      FEdit(static_cast<QPlainTextEdit*>(Handle())),
      FLines(*this) {
  FEdit->setFocusPolicy(Qt::StrongFocus);
  // The Tab key moves on to the next control, as in every other box.
  FEdit->setTabChangesFocus(true);
  FEdit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  FEdit->setUndoRedoEnabled(false);
  SetScrollBars(TScrollStyle::ssNone);
  // A read-only box refuses every edit, also the ones that never pass its
  // keys: an assistive technology edits the document directly (AT-SPI
  // SetTextContents, InsertText, DeleteText), read-only or not.
  QObject::connect(FEdit->document(), &QTextDocument::contentsChanged, FEdit, [this] {
    if (!FShowing && FEdit->isReadOnly()) {
      Redisplay();
    }
  });
  FLines.Add(std::string());
  UpdateDisplay();
}

void TMemo::Redisplay() {
  {
    TScopedFlag showing(FShowing);
    QTextCursor cursor(FEdit->document());
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    FDisplayed = 0;
  }
  UpdateDisplay();
}

void TMemo::DisplayAppended() {
  if (FFlushPending) {
    return;
  }
  FFlushPending = true;
  // Lines added in one go reach the screen in one edit of the document at
  // the next turn of the event loop: the widget then lays out only what it
  // shows, not every line as it comes.
  QMetaObject::invokeMethod(
      FEdit, [this] { UpdateDisplay(); }, Qt::QueuedConnection);
}

void TMemo::DisplayReset() {
  TScopedFlag showing(FShowing);
  FEdit->document()->clear();
  FDisplayed = 0;
}

void TMemo::UpdateDisplay() {
  FFlushPending = false;
  const std::vector<std::string>& lines = FLines.FLines;
  if (FDisplayed >= lines.size()) {
    return;
  }
  TScopedFlag showing(FShowing);
  // Judged now, just before the document grows, and not when the lines
  // were added: until this turn of the event loop the person may still have
  // scrolled up to read, or back down to the end.
  QScrollBar* bar = FEdit->verticalScrollBar();
  const bool following = bar->value() == bar->maximum();
  QTextCursor cursor(FEdit->document());
  cursor.movePosition(QTextCursor::End);
  // The empty document already shows one empty line: the first line goes
  // into it, every later one starts a block of its own. A few hundred lines
  // per edit keep the text handed over small however many lines wait.
  constexpr std::size_t kLinesPerEdit = 256;
  QString text;
  for (std::size_t i = FDisplayed; i < lines.size(); ++i) {
    if (i > 0) {
      text += QChar::ParagraphSeparator;
    }
    text += DisplayLine(lines[i]);
    if ((i + 1 - FDisplayed) % kLinesPerEdit == 0 || i + 1 == lines.size()) {
      cursor.insertText(text);
      text.clear();
    }
  }
  FDisplayed = lines.size();
  if (following) {
    bar->setValue(bar->maximum());
  }
}

void TMemo::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  Qt::Alignment alignment = Qt::AlignLeft;
  if (Value == TAlignment::taCenter) {
    alignment = Qt::AlignHCenter;
  } else if (Value == TAlignment::taRightJustify) {
    alignment = Qt::AlignRight;
  }
  QTextOption option = FEdit->document()->defaultTextOption();
  option.setAlignment(alignment);
  TScopedFlag showing(FShowing);
  FEdit->document()->setDefaultTextOption(option);
}

bool TMemo::ReadOnly() const {
  return FEdit->isReadOnly();
}

void TMemo::SetReadOnly(bool Value) {
  FEdit->setReadOnly(Value);
  FEdit->setFocusPolicy(Qt::StrongFocus);
}

void TMemo::SetScrollBars(TScrollStyle Value) {
  FScrollBars = Value;
  auto policy = [](bool always, bool automatic) {
    return always ? Qt::ScrollBarAlwaysOn
                  : (automatic ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  };
  using S = TScrollStyle;
  bool vertical = Value == S::ssVertical || Value == S::ssBoth;
  bool autoVertical = Value == S::ssAutoVertical || Value == S::ssAutoBoth;
  bool horizontal = Value == S::ssHorizontal || Value == S::ssBoth;
  bool autoHorizontal = Value == S::ssAutoHorizontal || Value == S::ssAutoBoth;
  FEdit->setVerticalScrollBarPolicy(policy(vertical, autoVertical));
  FEdit->setHorizontalScrollBarPolicy(policy(horizontal, autoHorizontal));
  // Without a horizontal bar long lines wrap at the box's edge.
  FEdit->setLineWrapMode(horizontal || autoHorizontal ? QPlainTextEdit::NoWrap
                                                      : QPlainTextEdit::WidgetWidth);
}

const TClassInfo& TMemo::StaticClassInfo() {
  static const TClassInfo info{
      "TMemo",
      &TControl::StaticClassInfo(),
      [](TComponent* owner) -> TComponent* { return new TMemo(owner); },
      {
          Property<TMemo>("Alignment", TPropKind::Enumeration,
                          [](TMemo& m, const TPropValue& v) {
                            m.SetAlignment(EnumValue<TAlignment>(
                                v, {{"taLeftJustify", TAlignment::taLeftJustify},
                                    {"taRightJustify", TAlignment::taRightJustify},
                                    {"taCenter", TAlignment::taCenter}}));
                          }),
          Property<TMemo>("Lines.Strings", TPropKind::Strings,
                          [](TMemo& m, const TPropValue& v) { m.Lines().Assign(v.Items); }),
          Property<TMemo>("ReadOnly", TPropKind::Boolean,
                          [](TMemo& m, const TPropValue& v) { m.SetReadOnly(v.Boolean); }),
          Property<TMemo>("ScrollBars", TPropKind::Enumeration,
                          [](TMemo& m, const TPropValue& v) {
                            using S = TScrollStyle;
                            m.SetScrollBars(
                                EnumValue<S>(v, {{"ssNone", S::ssNone},
                                                 {"ssHorizontal", S::ssHorizontal},
                                                 {"ssVertical", S::ssVertical},
                                                 {"ssBoth", S::ssBoth},
                                                 {"ssAutoHorizontal", S::ssAutoHorizontal},
                                                 {"ssAutoVertical", S::ssAutoVertical},
                                                 {"ssAutoBoth", S::ssAutoBoth}}));
                          }),
      },
      {},
      {}};
  return info;
}
