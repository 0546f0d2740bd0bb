// Geometry, alignment, parents and ownership of controls made from code and
// through their property tables.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

#include "Button.h"
#include "Form.h"
#include "Memo.h"
#include "Panel.h"
#include "Support.h"

namespace {

// One row of the alignment table: the form height to set, then the panel's and the memo's expected
// left, top, width and height.
struct TLayoutCase {
  int FormHeight;
  QRect Panel;
  QRect Memo;
};

// Runs the alignment check once for each TLayoutCase listed in INSTANTIATE_TEST_SUITE_P below.
class AlignTest : public testing::TestWithParam<TLayoutCase> {};

// A form laid out as the window's description lays it: a 64 px panel on top,
// the memo filling the rest. The properties go through the tables in the
// order a stored description holds them.
struct TTopAndClient {
  // The memo and the panel are created with the form as their owner, so freeing the form through
  // TComponentPtr frees all three.
  TComponentPtr<TForm> Form{new TForm(nullptr)};
  // The memo is made and parented before the panel, so the top alignment has to place the panel
  // above a client control that came earlier.
  TMemo* Memo = new TMemo(Form.get());
  TPanel* Panel = new TPanel(Form.get());

  // Client sizes are set equal to the outer sizes, and the test below expects ClientHeight to
  // equal Height after any resize.
  TTopAndClient() {
    SetProp(*Form, "Height", IntValueOf(219));
    SetProp(*Form, "Width", IntValueOf(454));
    SetProp(*Form, "ClientHeight", IntValueOf(219));
    SetProp(*Form, "ClientWidth", IntValueOf(454));
    // The memo's stored Top 64 plus Height 155 gives 219, the form's client height, so the client
    // alignment starts from the place the description holds.
    Memo->SetParentComponent(Form.get());
    SetProp(*Memo, "Height", IntValueOf(155));
    SetProp(*Memo, "Top", IntValueOf(64));
    SetProp(*Memo, "Width", IntValueOf(454));
    SetProp(*Memo, "Align", EnumValueOf("alClient"));
    Panel->SetParentComponent(Form.get());
    SetProp(*Panel, "Height", IntValueOf(64));
    SetProp(*Panel, "Width", IntValueOf(454));
    // Align is set after Height, so the top panel keeps its 64 px and takes the full width from
    // top 0.
    SetProp(*Panel, "Align", EnumValueOf("alTop"));
    SetProp(*Panel, "ClientHeight", IntValueOf(64));
    SetProp(*Panel, "ClientWidth", IntValueOf(454));
  }
};

// Built from the control's own fields; the test compares it with the Qt widget's geometry to check
// that both agree.
QRect Geometry(const TControl& control) {
  return {control.Left(), control.Top(), control.Width(), control.Height()};
}

// Example: at height 219 the memo gets 219 - 64 = 155 from top 64; at height 40 the panel keeps 64
// px and the memo gets 0.
TEST_P(AlignTest, TopPanelAndClientMemoFollowTheFormHeight) {
  TTopAndClient window;
  window.Form->SetHeight(GetParam().FormHeight);
  EXPECT_EQ(window.Form->Height(), GetParam().FormHeight);
  EXPECT_EQ(window.Form->ClientHeight(), GetParam().FormHeight);
  EXPECT_EQ(Geometry(*window.Panel), GetParam().Panel);
  EXPECT_EQ(Geometry(*window.Memo), GetParam().Memo);
  EXPECT_EQ(window.Memo->Handle()->geometry(), GetParam().Memo);
}

// At 300 the memo gets 300 - 64 = 236; at 64 and at 40 it gets 0, so its height never goes below
// zero.
INSTANTIATE_TEST_SUITE_P(Heights, AlignTest,
                         testing::Values(TLayoutCase{219, {0, 0, 454, 64}, {0, 64, 454, 155}},
                                         TLayoutCase{64, {0, 0, 454, 64}, {0, 64, 454, 0}},
                                         TLayoutCase{40, {0, 0, 454, 64}, {0, 64, 454, 0}},
                                         TLayoutCase{300, {0, 0, 454, 64}, {0, 64, 454, 236}}));

// The form is shown first, so the later size changes act on a live window; shrinking to 64 leaves
// the memo at 0 px, and growing back to 219 returns its 155 px.
TEST(Align, BackToTheFullHeightGivesTheMemoItsPlaceAgainAndShownWindowsFollowToo) {
  TTopAndClient window;
  window.Form->Show();
  window.Form->SetHeight(64);
  EXPECT_EQ(window.Memo->Height(), 0);
  window.Form->SetHeight(219);
  EXPECT_EQ(Geometry(*window.Memo), QRect(0, 64, 454, 155));
  // A resize that does not come through the form (the user's frame) is
  // followed as well.
  window.Form->Handle()->resize(500, 100);
  // The frame resize reaches the controls through Qt's event loop, so WaitFor polls until the memo
  // is 500 wide; then 100 - 64 = 36 px are left for the memo.
  EXPECT_TRUE(WaitFor([&] { return window.Memo->Width() == 500; }));
  EXPECT_EQ(Geometry(*window.Panel), QRect(0, 0, 500, 64));
  EXPECT_EQ(Geometry(*window.Memo), QRect(0, 64, 500, 36));
}

// The button is owned by the form but placed on the panel without Align, so its stored Left, Top,
// Width and Height survive a resize to 600 x 64 while the top panel widens to 600.
TEST(Align, UnalignedControlsKeepTheirStoredPlaceInTheirParent) {
  TTopAndClient window;
  auto* button = new TButton(window.Form.get());
  button->SetParentComponent(window.Panel);
  SetProp(*button, "Left", IntValueOf(96));
  SetProp(*button, "Height", IntValueOf(28));
  SetProp(*button, "Top", IntValueOf(10));
  SetProp(*button, "Width", IntValueOf(96));
  window.Form->SetHeight(64);
  window.Form->SetWidth(600);
  EXPECT_EQ(Geometry(*button), QRect(96, 10, 96, 28));
  // The control parent is mirrored in the Qt widget tree.
  EXPECT_EQ(button->Handle()->parentWidget(), window.Panel->Handle());
  EXPECT_EQ(window.Panel->Width(), 600);
}

// Each bad value must throw from SetProp: enum identifiers that do not exist, 2^40 for a height,
// and a key-press handler given to a click event.
TEST(Properties, RefuseUnknownIdentifiersAndWrongHandlerTypes) {
  TComponentPtr<TForm> form(new TForm(nullptr));
  auto* memo = new TMemo(form.get());
  EXPECT_THROW(SetProp(*memo, "Align", EnumValueOf("alBottomLeft")), Exception);
  EXPECT_THROW(SetProp(*memo, "Alignment", EnumValueOf("taMiddle")), Exception);
  EXPECT_THROW(SetProp(*memo, "Height", IntValueOf(std::int64_t{1} << 40)), Exception);
  auto* button = new TButton(form.get());
  TKeyPressEvent wrong = [](TObject&, char&) {};
  EXPECT_THROW(SetProp(*button, "OnClick", MethodValueOf(wrong)), Exception);
  // The refused SetParentComponent must leave the button without a parent, as the next line
  // checks.
  EXPECT_THROW(button->SetParentComponent(memo), Exception);  // a memo holds no controls
  EXPECT_EQ(button->Parent(), nullptr);
}

// The panel is freed while the form still owns the button. The button must lose its parent both as
// a control and as a widget, stay usable, and be the only component the form still counts.
TEST(Ownership, AContainerFreedBeforeItsChildrenLeavesThemWhole) {
  TComponentPtr<TForm> form(new TForm(nullptr));
  auto* panel = new TPanel(form.get());
  panel->SetParent(form.get());
  auto* button = new TButton(form.get());
  button->SetParent(panel);
  // TComponentDeleter is called directly, as TComponentPtr does when it goes out of scope.
  TComponentDeleter()(panel);
  EXPECT_EQ(button->Parent(), nullptr);
  EXPECT_EQ(button->Handle()->parentWidget(), nullptr);
  button->SetCaption("still here");
  EXPECT_EQ(form->ComponentCount(), 1);
  // The button's widget is freed with the form; a double delete would fail
  // here under the sanitizers.
}

// Freeing an aligned child must take it out of the panel's Controls list and take its widget out
// of the panel's children, so the later layout does not reach the freed memo.
TEST(Ownership, AChildFreedFirstLeavesItsParent) {
  TComponentPtr<TForm> form(new TForm(nullptr));
  auto* panel = new TPanel(form.get());
  panel->SetParent(form.get());
  auto* memo = new TMemo(form.get());
  memo->SetParent(panel);
  memo->SetAlign(TAlign::alClient);
  TComponentDeleter()(memo);
  EXPECT_TRUE(panel->Controls().empty());
  EXPECT_TRUE(panel->Handle()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty());
  panel->SetHeight(50);  // lays out with the memo gone
}

// The form is freed by hand, so OnDestroy runs inside the deleter; the lambda captures by
// reference, and its results are read afterwards.
TEST(Ownership, OnDestroyRunsWhileEveryComponentStillExistsAndThenTheyGo) {
  auto* form = new TForm(nullptr);
  auto* memo = new TMemo(form);
  memo->SetParent(form);
  bool memoAlive = false;
  int countAtDestroy = -1;
  form->OnDestroy = [&](TObject&) {
    memoAlive = form->ComponentCount() == 1 && memo->Handle()->parentWidget() == form->Handle();
    memo->Lines().Add("closing");  // usable while OnDestroy runs
    countAtDestroy = memo->Lines().Count();
  };
  TComponentDeleter()(form);
  EXPECT_TRUE(memoAlive);
  // The memo starts with one empty line, so adding "closing" makes 2.
  EXPECT_EQ(countAtDestroy, 2);
}

// TCapturedExceptions sends the application's OnShowException into Messages for this scope; the
// throw from OnDestroy must not escape the deleter.
TEST(Ownership, AnExceptionFromOnDestroyGoesToTheApplicationAndTheFormIsStillFreed) {
  TCapturedExceptions captured;
  auto* form = new TForm(nullptr);
  new TMemo(form);
  form->OnDestroy = [](TObject&) { throw Exception("destroy failed"); };
  TComponentDeleter()(form);
  EXPECT_EQ(captured.Messages, std::vector<std::string>{"destroy failed"});
}

}  // namespace

#include "ClassRegistry.h"
#include "RegisterControls.h"

namespace {

// Registering a second time must not fail. Each name must lead to a TClassInfo whose Create makes
// an instance that reports the same class name and points back to the same info.
TEST(Registration, EveryControlClassIsFoundByItsStreamNameAndAgainIsHarmless) {
  RegisterControlClasses();
  RegisterControlClasses();
  for (const char* name : {"TForm", "TPanel", "TMemo", "TLabel", "TEdit", "TButton", "TCheckBox",
                           "TImage", "TTimer"}) {
    SCOPED_TRACE(name);
    const TClassInfo* info = FindClass(name);
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(info->Create);
    // Create gets a null owner, so TComponentPtr owns each instance and frees it at the end of its
    // loop pass.
    TComponentPtr<TComponent> instance(info->Create(nullptr));
    EXPECT_EQ(instance->ClassName(), name);
    EXPECT_EQ(&instance->ClassInfo(), info);
  }
}

// The title becomes Qt's application name; the display name may be the title or left empty, but
// the window caption stays the form's own.
TEST(Registration, TheTitleNamesTheApplicationButNoWindowCaption) {
  TComponentPtr<TForm> form(new TForm(nullptr));
  form->SetCaption("Korvalen Remote Help");
  Application->SetTitle("ZU Dido");
  EXPECT_EQ(Application->Title(), "ZU Dido");
  EXPECT_EQ(QCoreApplication::applicationName(), "ZU Dido");
  EXPECT_TRUE(QGuiApplication::applicationDisplayName() == "ZU Dido" ||
              QGuiApplication::applicationDisplayName().isEmpty());
  EXPECT_EQ(form->Handle()->windowTitle(), "Korvalen Remote Help");
}

}  // namespace
