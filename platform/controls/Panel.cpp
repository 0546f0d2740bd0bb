/*
 * Builds TPanel on a private QWidget subclass whose resize handler tells the panel to realign its
 * children, so their layout follows each size change of the widget. The class info gives the form
 * reader a factory that makes a TPanel for an owner.
 */
#include "Panel.h"

#include <QResizeEvent>
#include <QWidget>

#include "PropertyValues.h"

namespace {
class TPanelWidget : public QWidget {
 public:
  explicit TPanelWidget(TPanel& panel) : FPanel(panel) {}

 protected:
  // The base handling runs first, then the panel lays out its children for the new size.
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    FPanel.AlignControls();
  }

 private:
  TPanel& FPanel;
};
}  // namespace

TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner, new TPanelWidget(*this)) {
  // Neither Tab nor a click gives the panel focus; only its children take it.
  Handle()->setFocusPolicy(Qt::NoFocus);
}

const TClassInfo& TPanel::StaticClassInfo() {
  static const TClassInfo info{"TPanel",
                               &TWinControl::StaticClassInfo(),
                               [](TComponent* owner) -> TComponent* { return new TPanel(owner); },
                               {},
                               {},
                               {}};
  return info;
}
