#pragma once

// Visual controls: a component that owns one Qt widget.
//
// Ownership: the control owns its widget and deletes it in its destructor.
// A control's widget sits in its parent control's widget, but Qt never
// deletes it: a TWinControl that goes first takes its children's widgets out
// of its own widget before deleting it, and a child that goes first leaves
// its parent's list. So each widget is deleted exactly once, by its control.
//
// Geometry: Left, Top, Width and Height are the widget's geometry inside its
// parent's client area. A TWinControl lays out its alTop and alClient
// children whenever its size changes.

#include <memory>
#include <string>
#include <vector>

#include "Component.h"
#include "TypInfo.h"

class QWidget;
class TWinControl;

enum class TAlign { alNone, alTop, alClient };

class TControl : public TComponent {
 public:
  ~TControl() override;

  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetLeft(int Value);
  void SetTop(int Value);
  void SetWidth(int Value);
  void SetHeight(int Value);
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);

  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign Value);

  // The position among the parent's children when tabbing; meaningful only
  // for controls that take the focus.
  int TabOrder() const { return FTabOrder; }
  void SetTabOrder(int Value);
  // Whether the control can take the keyboard focus (labels and pictures
  // cannot).
  virtual bool CanFocus() const { return false; }

  TWinControl* Parent() const { return FParent; }
  void SetParent(TWinControl* Value);
  // Places the control in Value, which must be a TWinControl.
  void SetParentComponent(TComponent* Value) override;

  // The Qt widget; owned by the control. For tests and for the layer itself.
  QWidget* Handle() const { return FWidget.get(); }

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

 protected:
  // Takes ownership of Widget.
  TControl(TComponent* AOwner, QWidget* Widget);

 private:
  friend class TWinControl;
  std::unique_ptr<QWidget> FWidget;
  TWinControl* FParent = nullptr;
  TAlign FAlign = TAlign::alNone;
  int FTabOrder = -1;
};

class TWinControl : public TControl {
 public:
  ~TWinControl() override;

  // The child controls, in the order in which they were placed here.
  const std::vector<TControl*>& Controls() const { return FControls; }

  int ClientWidth() const { return Width(); }
  int ClientHeight() const { return Height(); }
  void SetClientWidth(int Value) { SetWidth(Value); }
  void SetClientHeight(int Value) { SetHeight(Value); }

  // Places the alTop children one under the other from the top edge, over the
  // full width at their own heights (in the order of their Top), then gives
  // the alClient children what is left below; with no room left that is a
  // height of zero.
  void AlignControls();

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

 protected:
  TWinControl(TComponent* AOwner, QWidget* Widget);
  // A child's place in the layout or the tab order changed.
  virtual void ChildrenChanged();

 private:
  friend class TControl;
  std::vector<TControl*> FControls;
};
