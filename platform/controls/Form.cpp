/*
 * Builds a top-level window that Qt drives through TFormWidget. The widget hands resizes, closes
 * and unhandled Return keys on to the form, which lays out its controls, tells the application, or
 * clicks the default button. The form's searches (default button, containment, tab chain) all walk
 * the control tree depth first, in Controls() order. FDestroying is set before owned components
 * go, so ChildrenChanged calls made while they are freed skip rebuilding the tab chain.
 */
#include "Form.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>
#include <QWidget>
#include <algorithm>
#include <climits>

#include "Application.h"
#include "Button.h"
#include "Dispatch.h"
#include "PropertyValues.h"
#include "Text.h"

class TFormWidget : public QWidget {
 public:
  explicit TFormWidget(TForm& form) : FForm(form) {}

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // The base handler runs first, so AlignControls sees the window's new size.
    FForm.AlignControls();
  }
  void closeEvent(QCloseEvent* event) override {
    // Closing hides the window; the form itself lives on until it is freed.
    QWidget::closeEvent(event);
    FForm.WidgetClosed();
  }
  void keyPressEvent(QKeyEvent* event) override {
    // Only keys that the focused control left unhandled arrive here.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && FForm.ReturnPressed()) {
      event->accept();
      return;
    }
    QWidget::keyPressEvent(event);
  }

 private:
  TForm& FForm;
};

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner, new TFormWidget(*this)) {
  // Closing this window does not by itself end the event loop through Qt's last-window rule; that
  // choice is left to Application->FormClosed, reached through WidgetClosed.
  Handle()->setAttribute(Qt::WA_QuitOnClose, false);
}

TForm::~TForm() {
  FDestroying = true;
  // Owned components go while the form's own members still exist.
  DestroyComponents();
  // Existing() can give nullptr, when there is no application left to tell.
  if (TApplication* application = TApplicationRef::Existing()) {
    application->FormDestroyed(*this);
  }
}

void TForm::SetCaption(const std::string& Value) {
  FCaption = Value;
  Handle()->setWindowTitle(ToQString(Value));
}

void TForm::SetIconData(const std::string& Data) {
  // Takes the bitmap that follows the size prefix at offset 0.
  std::string bitmap = LengthPrefixedData(Data, 0);
  QPixmap pixmap;
  if (!pixmap.loadFromData(reinterpret_cast<const uchar*>(bitmap.data()),
                           static_cast<uint>(bitmap.size()), "BMP")) {
    // The window keeps its previous icon when the data cannot be read.
    throw Exception("Icon data is no readable bitmap");
  }
  Handle()->setWindowIcon(QIcon(pixmap));
}

void TForm::DoCreate() {
  if (OnCreate) {
    // Called directly, not through DispatchEvent, so an exception reaches the caller, unlike
    // OnDestroy in BeforeDestruction.
    OnCreate(*this);
  }
}

void TForm::Show() {
  Handle()->show();
  // The focus is placed only on the first Show, so later calls keep whatever focus the user left.
  // Contains skips an ActiveControl that is not among this form's descendants.
  if (!FShown) {
    FShown = true;
    if (FActiveControl != nullptr && Contains(FActiveControl)) {
      FActiveControl->Handle()->setFocus(Qt::OtherFocusReason);
    }
  }
}

void TForm::Hide() {
  Handle()->hide();
}

bool TForm::Visible() const {
  return Handle()->isVisible();
}

void TForm::Close() {
  Handle()->close();
}

void TForm::WidgetClosed() {
  Application->FormClosed(*this);
}

namespace {
// Pre-order search: a default button inside an earlier container wins over a default button that
// is a later direct child.
TButton* FindDefault(const TWinControl& parent) {
  for (TControl* child : parent.Controls()) {
    if (auto* button = dynamic_cast<TButton*>(child); button != nullptr && button->Default()) {
      return button;
    }
    if (auto* container = dynamic_cast<TWinControl*>(child)) {
      if (TButton* found = FindDefault(*container)) {
        return found;
      }
    }
  }
  return nullptr;
}

bool ContainsIn(const TWinControl& parent, const TControl* control) {
  for (TControl* child : parent.Controls()) {
    if (child == control) {
      return true;
    }
    if (auto* container = dynamic_cast<TWinControl*>(child);
        container != nullptr && ContainsIn(*container, control)) {
      return true;
    }
  }
  return false;
}

// A negative TabOrder sorts as INT_MAX, and stable_sort keeps ties in Controls() order. For
// example, orders 2, -1, 0 give 0, then 2, then the -1 control. A container's children are pushed
// right after its own place, even when the container itself takes no focus.
void CollectTabOrder(const TWinControl& parent, std::vector<QWidget*>& chain) {
  std::vector<TControl*> children = parent.Controls();
  std::stable_sort(children.begin(), children.end(), [](const TControl* a, const TControl* b) {
    // Controls without a stored place follow, in the order they were placed.
    int left = a->TabOrder() < 0 ? INT_MAX : a->TabOrder();
    int right = b->TabOrder() < 0 ? INT_MAX : b->TabOrder();
    return left < right;
  });
  for (TControl* child : children) {
    if (child->CanFocus()) {
      chain.push_back(child->Handle());
    }
    if (auto* container = dynamic_cast<TWinControl*>(child)) {
      CollectTabOrder(*container, chain);
    }
  }
}
}  // namespace

TButton* TForm::DefaultButton() const {
  return FindDefault(*this);
}

bool TForm::Contains(const TControl* Control) const {
  return ContainsIn(*this, Control);
}

bool TForm::ReturnPressed() {
  TButton* button = DefaultButton();
  // With no default button, or a disabled one, the key goes on to QWidget::keyPressEvent.
  if (button == nullptr || !button->Handle()->isEnabled()) {
    return false;
  }
  // Through the widget, so the click takes the road a mouse click takes.
  static_cast<QAbstractButton*>(button->Handle())->click();
  return true;
}

void TForm::ChildrenChanged() {
  if (FDestroying) {
    return;
  }
  std::vector<QWidget*> chain;
  CollectTabOrder(*this, chain);
  // Each pair of neighbours is linked in turn. A chain of zero or one widget sets nothing.
  for (std::size_t i = 1; i < chain.size(); ++i) {
    QWidget::setTabOrder(chain[i - 1], chain[i]);
  }
}

void TForm::Loaded() {
  // Layout comes first, then the tab chain over the finished control tree.
  AlignControls();
  ChildrenChanged();
}

void TForm::BeforeDestruction() {
  // Set before OnDestroy, so neither the handler's changes nor the freeing of components rebuild
  // the tab chain. DispatchEvent handles an exception from the handler, so DestroyComponents still
  // runs.
  FDestroying = true;
  if (OnDestroy) {
    DispatchEvent([this] { OnDestroy(*this); });
  }
  DestroyComponents();
}

const TClassInfo& TForm::StaticClassInfo() {
  static const TClassInfo info{
      "TForm",
      &TWinControl::StaticClassInfo(),
      [](TComponent* owner) -> TComponent* { return new TForm(owner); },
      {
          Property<TForm>(
              "HorzScrollBar.Page", TPropKind::Integer,
              [](TForm& f, const TPropValue& v) { f.SetHorzScrollBarPage(IntValue(v)); }),
          Property<TForm>(
              "VertScrollBar.Page", TPropKind::Integer,
              [](TForm& f, const TPropValue& v) { f.SetVertScrollBarPage(IntValue(v)); }),
          Property<TForm>("ActiveControl", TPropKind::Component,
                          [](TForm& f, const TPropValue& v) {
                            // A null component clears the active control; any other component that
                            // is not a TControl raises.
                            if (v.Component == nullptr) {
                              f.SetActiveControl(nullptr);
                              return;
                            }
                            auto* control = dynamic_cast<TControl*>(v.Component);
                            if (control == nullptr) {
                              throw Exception("\"" + v.Component->Name() + "\" is no control");
                            }
                            f.SetActiveControl(control);
                          }),
          Property<TForm>("Caption", TPropKind::String,
                          [](TForm& f, const TPropValue& v) { f.SetCaption(v.Text); }),
          Property<TForm>("Icon.Data", TPropKind::Binary,
                          [](TForm& f, const TPropValue& v) { f.SetIconData(v.Text); }),
          Property<TForm>("OnCreate", TPropKind::Method,
                          [](TForm& f, const TPropValue& v) {
                            f.OnCreate = MethodAs<TNotifyEvent>(v, "OnCreate");
                          }),
          Property<TForm>("OnDestroy", TPropKind::Method,
                          [](TForm& f, const TPropValue& v) {
                            f.OnDestroy = MethodAs<TNotifyEvent>(v, "OnDestroy");
                          }),
      },
      {},
      {}};
  return info;
}
