/*
 * Checks the component base: an owner frees what it owns when it is destroyed, a component deleted
 * directly leaves its owner's list, lookup by name ignores ASCII case, and a type-info table finds
 * properties, fields and methods by name. TProbe writes its BeforeDestruction call and its
 * destructor into a shared vector, so each test can compare the order of frees with an expected
 * list. TPublisher registers one entry of each kind and names TComponent's table as its parent.
 */
#include "Component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Events.h"

namespace {

// Records its own destruction so the tests can see order and count.
class TProbe : public TComponent {
 public:
  // Passing the owner to the base is what puts the probe into the owner's list. The log is held by
  // reference, so it must outlive every probe that writes to it.
  TProbe(TComponent* owner, std::string name, std::vector<std::string>& log)
      : TComponent(owner), FLog(log) {
    SetName(std::move(name));
  }
  ~TProbe() override { FLog.push_back("~" + Name()); }
  void BeforeDestruction() override { FLog.push_back("before " + Name()); }

 private:
  // A reference to the test's vector, not a copy, so entries written during destruction stay
  // visible after the probes are gone.
  std::vector<std::string>& FLog;
};

// Expected order, traced: root's own entries come first, then its owned components from the last
// added to the first. That is b, followed by b's child b1, and then a.
TEST(ComponentOwnership, OwnerFreesWhatItOwnsLastFirst) {
  std::vector<std::string> log;
  {
    TComponentPtr<TProbe> root(new TProbe(nullptr, "root", log));
    // The raw new is owned by root and freed by it.
    new TProbe(root.get(), "a", log);
    auto* b = new TProbe(root.get(), "b", log);
    new TProbe(b, "b1", log);
    // Only direct children count: b1 belongs to b, so root holds two.
    EXPECT_EQ(root->ComponentCount(), 2);
    EXPECT_EQ(b->Owner(), root.get());
  }
  // A class's own destructor runs before the base frees what it owns.
  EXPECT_EQ(log, (std::vector<std::string>{"before root", "~root", "before b", "~b", "before b1",
                                           "~b1", "before a", "~a"}));
}

// Deleting a directly logs only its destructor, with no BeforeDestruction entry, and takes it out
// of root's list. DestroyComponents then frees b with both entries and leaves the list empty.
TEST(ComponentOwnership, DirectDestructionLeavesTheOwnersList) {
  std::vector<std::string> log;
  // A plain TComponent logs nothing, so only the probes appear in the log.
  TComponent root(nullptr);
  auto* a = new TProbe(&root, "a", log);
  new TProbe(&root, "b", log);
  delete a;
  ASSERT_EQ(root.ComponentCount(), 1);
  EXPECT_EQ(root.Components(0)->Name(), "b");
  root.DestroyComponents();
  EXPECT_EQ(root.ComponentCount(), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"~a", "before b", "~b"}));
}

// A name that differs only in letter case is found. An unknown name and the empty name both give
// nullptr.
TEST(ComponentOwnership, FindComponentIgnoresAsciiCase) {
  std::vector<std::string> log;
  TComponent root(nullptr);
  auto* memo = new TProbe(&root, "Memo1", log);
  EXPECT_EQ(root.FindComponent("memo1"), memo);
  EXPECT_EQ(root.FindComponent("Memo2"), nullptr);
  EXPECT_EQ(root.FindComponent(""), nullptr);
}

class TPublisher : public TComponent {
 public:
  using TComponent::TComponent;
  // Built once, on first call, as a function-local static. The parent pointer to TComponent's
  // table is what makes InheritsFrom true for TComponent.
  static const TClassInfo& StaticClassInfo() {
    static const TClassInfo info{"TPublisher",
                                 &TComponent::StaticClassInfo(),
                                 {},
                                 {Property<TPublisher>("Left", TPropKind::Integer,
                                                       [](TPublisher& self, const TPropValue& v) {
                                                         // The setter reads only the Integer member; the
                                                         // value's Kind is never checked here.
                                                         self.Left = v.Integer;
                                                       })},
                                 {PublishedField("Child", &TPublisher::Child)},
                                 {PublishedMethod<TNotifyEvent>("Clicked", &TPublisher::Clicked)}};
    return info;
  }
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  void Clicked(TObject& /*Sender*/) { ++Clicks; }

  std::int64_t Left = 0;
  TPublisher* Child = nullptr;
  int Clicks = 0;
};

TEST(TypeInfo, TablesAreFoundByNameThroughTheClassTree) {
  TPublisher self(nullptr);
  const TClassInfo& info = self.ClassInfo();
  EXPECT_EQ(self.ClassName(), "TPublisher");
  EXPECT_TRUE(info.InheritsFrom(TComponent::StaticClassInfo()));
  EXPECT_FALSE(TComponent::StaticClassInfo().InheritsFrom(info));

  TPropValue left;
  left.Integer = 310;
  // Property names match regardless of case, so "LEFT" finds "Left".
  info.FindProperty("LEFT")->Set(self, left);
  EXPECT_EQ(self.Left, 310);
  EXPECT_EQ(info.FindProperty("Top"), nullptr);

  TPublisher child(nullptr);
  info.FindField("child")->Set(self, child);
  EXPECT_EQ(self.Child, &child);
  TComponent other(nullptr);
  // Setting a field checks the value's class: a plain TComponent is not a TPublisher, so setting
  // Child throws.
  EXPECT_THROW(info.FindField("Child")->Set(self, other), Exception);

  TPropValue method;
  method.Kind = TPropKind::Method;
  method.Method = info.FindMethod("Clicked")->Bind(self);
  // MethodAs checks the stored method against the requested event type; TKeyPressEvent does not
  // match TNotifyEvent, so that call throws.
  MethodAs<TNotifyEvent>(method, "OnClick")(self);
  EXPECT_EQ(self.Clicks, 1);
  EXPECT_THROW(MethodAs<TKeyPressEvent>(method, "OnKeyPress"), Exception);
}

}  // namespace
