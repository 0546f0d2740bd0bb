/*
 * Implements the geometry, alignment and parenting of controls and the layout pass of containers.
 * The single-edge setters all end in SetBounds, which clamps the size and then lays out the
 * control itself if it is a container, and its parent when it is aligned. SetParent keeps FParent,
 * the parent's FControls and the widget's Qt parent in step and tells the old and new parent
 * through AlignControls and ChildrenChanged. Destructors free owned components first and then
 * leave their parents, so each widget is deleted only by its own control.
 */
#include "Control.h"

#include <QWidget>
#include <algorithm>
#include <climits>

#include "PropertyValues.h"

TControl::TControl(TComponent* AOwner, QWidget* Widget) : TComponent(AOwner), FWidget(Widget) {}

TControl::~TControl() {
  // A control that owns others (a form) frees them while its widget still
  // stands, so their widgets leave it before it goes.
  DestroyComponents();
  // Leaving the parent takes this control out of its FControls and its widget out of the parent's
  // widget before FWidget deletes it.
  SetParent(nullptr);
  FWidget.reset();
}

int TControl::Left() const {
  return FWidget->x();
}
int TControl::Top() const {
  return FWidget->y();
}
int TControl::Width() const {
  return FWidget->width();
}
int TControl::Height() const {
  return FWidget->height();
}

// Each single-edge setter rebuilds the whole rectangle from the current values, so every change of
// geometry goes through SetBounds.
void TControl::SetLeft(int Value) {
  SetBounds(Value, Top(), Width(), Height());
}
void TControl::SetTop(int Value) {
  SetBounds(Left(), Value, Width(), Height());
}
void TControl::SetWidth(int Value) {
  SetBounds(Left(), Top(), Value, Height());
}
void TControl::SetHeight(int Value) {
  SetBounds(Left(), Top(), Width(), Value);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // Negative sizes become zero: SetWidth(-5) gives a width of 0.
  AWidth = std::max(AWidth, 0);
  AHeight = std::max(AHeight, 0);
  if (FWidget->isWindow()) {
    FWidget->move(ALeft, ATop);
    FWidget->resize(AWidth, AHeight);
  } else {
    FWidget->setGeometry(ALeft, ATop, AWidth, AHeight);
  }
  // A hidden widget gets its resize event only when shown; the layout must
  // follow at once, so it is not left to the event.
  if (auto* self = dynamic_cast<TWinControl*>(this)) {
    self->AlignControls();
  }
  // An unaligned control does not take part in its parent's layout, so the parent is laid out
  // again only for alTop and alClient children.
  if (FParent != nullptr && FAlign != TAlign::alNone) {
    FParent->AlignControls();
  }
}

void TControl::SetAlign(TAlign Value) {
  FAlign = Value;
  if (FParent != nullptr) {
    FParent->AlignControls();
  }
}

void TControl::SetTabOrder(int Value) {
  FTabOrder = Value;
  if (FParent != nullptr) {
    FParent->ChildrenChanged();
  }
}

void TControl::SetParent(TWinControl* Value) {
  if (Value == FParent) {
    return;
  }
  // Walks up from the new parent; meeting this control means it would become its own ancestor, as
  // when a panel is placed into its own child.
  for (TWinControl* up = Value; up != nullptr; up = up->FParent) {
    if (up == this) {
      throw Exception("A control cannot be placed inside itself");
    }
  }
  if (FParent != nullptr) {
    auto& siblings = FParent->FControls;
    // The find cannot miss: FParent is set only together with the push_back onto the parent's
    // list.
    siblings.erase(std::find(siblings.begin(), siblings.end(), this));
    TWinControl* old = FParent;
    FParent = nullptr;
    FWidget->setParent(nullptr);
    old->AlignControls();
    old->ChildrenChanged();
  }
  if (Value != nullptr) {
    // Saved before setParent, which may move the widget, and restored afterwards.
    QRect geometry = FWidget->geometry();
    FParent = Value;
    Value->FControls.push_back(this);
    // setParent hides the widget and may move it; a placed control shows
    // with its parent, where it was.
    FWidget->setParent(Value->Handle());
    FWidget->setGeometry(geometry);
    FWidget->show();
    Value->AlignControls();
    Value->ChildrenChanged();
  }
}

void TControl::SetParentComponent(TComponent* Value) {
  if (Value == nullptr) {
    SetParent(nullptr);
    return;
  }
  // Only a TWinControl keeps a list of children.
  auto* parent = dynamic_cast<TWinControl*>(Value);
  if (parent == nullptr) {
    throw Exception("\"" + Value->Name() + "\" (" + Value->ClassName() + ") cannot hold controls");
  }
  SetParent(parent);
}

const TClassInfo& TControl::StaticClassInfo() {
  static const TClassInfo info{
      "TControl",
      &TComponent::StaticClassInfo(),
      {},
      {
          Property<TControl>("Left", TPropKind::Integer,
                             [](TControl& c, const TPropValue& v) { c.SetLeft(IntValue(v)); }),
          Property<TControl>("Top", TPropKind::Integer,
                             [](TControl& c, const TPropValue& v) { c.SetTop(IntValue(v)); }),
          Property<TControl>("Width", TPropKind::Integer,
                             [](TControl& c, const TPropValue& v) { c.SetWidth(IntValue(v)); }),
          Property<TControl>("Height", TPropKind::Integer,
                             [](TControl& c, const TPropValue& v) { c.SetHeight(IntValue(v)); }),
          Property<TControl>("Align", TPropKind::Enumeration,
                             [](TControl& c, const TPropValue& v) {
                               // Only these three names map to an alignment.
                               c.SetAlign(EnumValue<TAlign>(v, {{"alNone", TAlign::alNone},
                                                                {"alTop", TAlign::alTop},
                                                                {"alClient", TAlign::alClient}}));
                             }),
          Property<TControl>("TabOrder", TPropKind::Integer,
                             [](TControl& c, const TPropValue& v) { c.SetTabOrder(IntValue(v)); }),
      },
      {},
      {}};
  return info;
}

TWinControl::TWinControl(TComponent* AOwner, QWidget* Widget) : TControl(AOwner, Widget) {}

TWinControl::~TWinControl() {
  // Owned components go first; each one's destructor calls SetParent(nullptr) and so leaves
  // FControls.
  DestroyComponents();
  // Children that outlive this control keep their widgets, out of ours.
  while (!FControls.empty()) {
    // SetParent(nullptr) erases the last element, so the list shrinks on every pass; children
    // owned elsewhere survive with their widgets.
    FControls.back()->SetParent(nullptr);
  }
}

void TWinControl::AlignControls() {
  const int width = Width();
  const int height = Height();
  std::vector<TControl*> tops;
  for (TControl* child : FControls) {
    if (child->FAlign == TAlign::alTop) {
      tops.push_back(child);
    }
  }
  // The stable sort keeps the placement order for children with equal Top.
  std::stable_sort(tops.begin(), tops.end(),
                   [](const TControl* a, const TControl* b) { return a->Top() < b->Top(); });
  // With height 300 and alTop heights 30 and 20, they go to y 0 and 30, y becomes 50 and each
  // alClient child gets (0, 50, width, 250); were the tops 320 high in all, it would get a height
  // of 0.
  int y = 0;
  for (TControl* child : tops) {
    int childHeight = child->Height();
    // The widget is set directly rather than through SetBounds, which would call this parent's
    // AlignControls again for an aligned child and recurse without end.
    child->FWidget->setGeometry(0, y, width, childHeight);
    y += childHeight;
  }
  for (TControl* child : FControls) {
    if (child->FAlign == TAlign::alClient) {
      child->FWidget->setGeometry(0, y, width, std::max(height - y, 0));
    }
  }
  // Aligned containers have just been resized without SetBounds, so their own children are laid
  // out here.
  for (TControl* child : FControls) {
    if (child->FAlign != TAlign::alNone) {
      if (auto* container = dynamic_cast<TWinControl*>(child)) {
        container->AlignControls();
      }
    }
  }
}

// The base only forwards the notice upward, so it reaches the top-level control, whose override
// can react to it.
void TWinControl::ChildrenChanged() {
  if (Parent() != nullptr) {
    Parent()->ChildrenChanged();
  }
}

const TClassInfo& TWinControl::StaticClassInfo() {
  static const TClassInfo info{"TWinControl",
                               &TControl::StaticClassInfo(),
                               {},
                               {
                                   Property<TWinControl>("ClientHeight", TPropKind::Integer,
                                                         [](TWinControl& c, const TPropValue& v) {
                                                           c.SetClientHeight(IntValue(v));
                                                         }),
                                   Property<TWinControl>("ClientWidth", TPropKind::Integer,
                                                         [](TWinControl& c, const TPropValue& v) {
                                                           c.SetClientWidth(IntValue(v));
                                                         }),
                               },
                               {},
                               {}};
  return info;
}
