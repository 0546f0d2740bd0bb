/*
 * Test classes for the reader: class descriptions whose property setters store each value in the
 * component's Sets and append "Name.Property" to a shared journal, factories for the creatable
 * ones, and a form class with published fields and event methods. Loaded also appends to the
 * journal, so tests read the reader's order of calls from it. RegisterRecordingClasses must run
 * before a stream can name these classes. InvokedHandler runs a bound event and reports which form
 * method answered; Render turns a recorded value into text for comparison.
 */
#include "RecordingClasses.h"

#include <algorithm>
#include <stdexcept>

#include "ClassRegistry.h"

// A function-local static: a single journal shared by all components and tests, so it must be
// cleared between tests.
std::vector<std::string>& RecordingJournal() {
  static std::vector<std::string> journal;
  return journal;
}

TRecordingComponent::TRecordingComponent(TComponent* AOwner, const TClassInfo& Info)
    : TComponent(AOwner), FInfo(Info) {}

// Each Loaded call is counted and journaled with the component's name.
void TRecordingComponent::Loaded() {
  ++LoadedCount;
  RecordingJournal().push_back("Loaded " + Name());
}

void TRecordingComponent::Record(const std::string& property, const TPropValue& value) {
  Sets.push_back({property, value});
  RecordingJournal().push_back(Name() + "." + property);
}

// Searches from the newest entry so a property set twice yields its latest value; null when it was
// never set.
const TPropValue* TRecordingComponent::Last(const std::string& property) const {
  for (auto it = Sets.rbegin(); it != Sets.rend(); ++it) {
    if (it->Property == property) {
      return &it->Value;
    }
  }
  return nullptr;
}

namespace {

// The name is captured by value so the setter can record under its own property name.
TPropInfo Recorded(std::string name, TPropKind kind) {
  return Property<TRecordingComponent>(
      name, kind,
      [name](TRecordingComponent& self, const TPropValue& value) { self.Record(name, value); });
}

// An enumeration that, like a real control's, knows its identifiers.
TPropInfo RecordedEnum(std::string name, std::vector<std::string> identifiers) {
  return Property<TRecordingComponent>(
      name, TPropKind::Enumeration,
      [name, identifiers](TRecordingComponent& self, const TPropValue& value) {
        // The comparison is exact and case-sensitive; a refused value throws before Record, so it
        // is never recorded.
        if (std::find(identifiers.begin(), identifiers.end(), value.Text) == identifiers.end()) {
          throw Exception("\"" + value.Text + "\" is not a value of " + name);
        }
        self.Record(name, value);
      });
}

// An event of type Event: a handler of another type is refused.
template <class Event>
TPropInfo RecordedEvent(std::string name) {
  return Property<TRecordingComponent>(name, TPropKind::Method,
                                       [name](TRecordingComponent& self, const TPropValue& value) {
                                         // The returned handler is discarded; the call stands as
                                         // the event-type check before recording.
                                         MethodAs<Event>(value, name);
                                         self.Record(name, value);
                                       });
}

template <class T>
TComponent* CreateAs(TComponent* owner, const TClassInfo& info) {
  // The factory allocates with new and hands the owner and the class description to the
  // constructor.
  return new T(owner, info);
}

const TClassInfo& ControlInfo() {
  // The common control base: shared properties, no published fields or methods, and no factory, so
  // it cannot be created by name.
  static const TClassInfo info{
      "TTestControl",
      &TComponent::StaticClassInfo(),
      {},
      {Recorded("Left", TPropKind::Integer), Recorded("Top", TPropKind::Integer),
       Recorded("Width", TPropKind::Integer), Recorded("Height", TPropKind::Integer),
       RecordedEnum("Align", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"}),
       Property<TRecordingComponent>("TabOrder", TPropKind::Integer,
                                     [](TRecordingComponent& self, const TPropValue& value) {
                                       // Not our Exception: the reader wraps any failure.
                                       if (value.Integer < 0) {
                                         throw std::out_of_range("TabOrder below 0");
                                       }
                                       self.Record("TabOrder", value);
                                     }),
       Recorded("Tag", TPropKind::Integer), Recorded("Anchors", TPropKind::Set),
       Recorded("Hint", TPropKind::String)},
      {},
      {}};
  return info;
}

// A creatable control class with its own properties on top of the common ones.
TClassInfo ControlClass(std::string name, std::vector<TPropInfo> properties) {
  // The parent is ControlInfo, so each control class also accepts the common properties such as
  // Left, Tag and Hint; Create stays empty until WithCreate sets it.
  TClassInfo info{std::move(name), &ControlInfo(), {}, std::move(properties), {}, {}};
  return info;
}

template <class T>
const TClassInfo& WithCreate(TClassInfo& info) {
  // The factory captures info by reference, so info must outlive it; every caller passes a
  // function-local static.
  info.Create = [&info](TComponent* owner) { return CreateAs<T>(owner, info); };
  return info;
}

const TClassInfo& MemoInfo() {
  static TClassInfo info = ControlClass(
      "TMemo",
      {RecordedEnum("Alignment", {"taLeftJustify", "taRightJustify", "taCenter"}),
       Recorded("Lines.Strings", TPropKind::Strings), Recorded("ReadOnly", TPropKind::Boolean),
       RecordedEnum("ScrollBars", {"ssNone", "ssHorizontal", "ssVertical", "ssBoth",
                                   "ssAutoHorizontal", "ssAutoVertical", "ssAutoBoth"})});
  return WithCreate<TRecordingControl>(info);
}

const TClassInfo& PanelInfo() {
  static TClassInfo info = ControlClass("TPanel", {Recorded("ClientHeight", TPropKind::Integer),
                                                   Recorded("ClientWidth", TPropKind::Integer),
                                                   Recorded("Caption", TPropKind::String)});
  return WithCreate<TRecordingControl>(info);
}

const TClassInfo& ImageInfo() {
  static TClassInfo info = ControlClass("TImage", {Recorded("Picture.Data", TPropKind::Binary)});
  return WithCreate<TRecordingControl>(info);
}

const TClassInfo& LabelInfo() {
  static TClassInfo info = ControlClass("TLabel", {Recorded("Caption", TPropKind::String),
                                                   Recorded("ParentColor", TPropKind::Boolean),
                                                   Recorded("FocusControl", TPropKind::Component)});
  return WithCreate<TRecordingControl>(info);
}

const TClassInfo& EditInfo() {
  static TClassInfo info = ControlClass(
      "TEdit", {RecordedEnum("CharCase", {"ecNormal", "ecUppercase", "ecLowerCase"}),
                Recorded("MaxLength", TPropKind::Integer),
                RecordedEvent<TKeyPressEvent>("OnKeyPress"), Recorded("Text", TPropKind::String)});
  return WithCreate<TRecordingControl>(info);
}

const TClassInfo& ButtonInfo() {
  static TClassInfo info = ControlClass(
      "TButton", {Recorded("BorderSpacing.InnerBorder", TPropKind::Integer),
                  Recorded("Caption", TPropKind::String), Recorded("Default", TPropKind::Boolean),
                  RecordedEvent<TNotifyEvent>("OnClick")});
  return WithCreate<TRecordingControl>(info);
}

const TClassInfo& CheckBoxInfo() {
  static TClassInfo info = ControlClass(
      "TCheckBox", {Recorded("Caption", TPropKind::String), Recorded("Checked", TPropKind::Boolean),
                    RecordedEvent<TNotifyEvent>("OnChange")});
  return WithCreate<TRecordingControl>(info);
}

const TClassInfo& TimerInfo() {
  // TTimer derives directly from the component base, not from the control base, and is created as
  // a TRecordingTimer.
  static TClassInfo info{
      "TTimer",
      &TComponent::StaticClassInfo(),
      {},
      {Recorded("Enabled", TPropKind::Boolean), Recorded("Interval", TPropKind::Integer),
       RecordedEvent<TNotifyEvent>("OnTimer")},
      {},
      {}};
  return WithCreate<TRecordingTimer>(info);
}

}  // namespace

// The form is a root: it is built with no owner.
TTestForm::TTestForm(const TClassInfo& Info) : TRecordingControl(nullptr, Info) {}

// Builds the form's class description under any name; it lists the form's properties, the
// published fields that receive components by name, and the published methods, each with its event
// type, so events can be bound and checked.
TClassInfo TTestForm::MakeFormInfo(std::string Name) {
  return {
      std::move(Name),
      &TComponent::StaticClassInfo(),
      {},
      {Recorded("Left", TPropKind::Integer), Recorded("Height", TPropKind::Integer),
       Recorded("Top", TPropKind::Integer), Recorded("Width", TPropKind::Integer),
       Recorded("HorzScrollBar.Page", TPropKind::Integer),
       Recorded("VertScrollBar.Page", TPropKind::Integer),
       Recorded("ActiveControl", TPropKind::Component), Recorded("Caption", TPropKind::String),
       Recorded("ClientHeight", TPropKind::Integer), Recorded("ClientWidth", TPropKind::Integer),
       Recorded("Icon.Data", TPropKind::Binary), RecordedEvent<TNotifyEvent>("OnCreate"),
       RecordedEvent<TNotifyEvent>("OnDestroy")},
      {PublishedField("btnStartStop", &TTestForm::btnStartStop),
       PublishedField("cbLogging", &TTestForm::cbLogging),
       PublishedField("cbAutoRestart", &TTestForm::cbAutoRestart),
       PublishedField("editID", &TTestForm::editID), PublishedField("Image1", &TTestForm::Image1),
       PublishedField("Label1", &TTestForm::Label1),
       PublishedField("lbStatus", &TTestForm::lbStatus), PublishedField("Memo1", &TTestForm::Memo1),
       PublishedField("Panel1", &TTestForm::Panel1), PublishedField("Timer1", &TTestForm::Timer1)},
      {PublishedMethod<TNotifyEvent>("btnStartStopClick", &TTestForm::btnStartStopClick),
       PublishedMethod<TNotifyEvent>("cbLoggingChange", &TTestForm::cbLoggingChange),
       PublishedMethod<TNotifyEvent>("FormCreate", &TTestForm::FormCreate),
       PublishedMethod<TNotifyEvent>("FormDestroy", &TTestForm::FormDestroy),
       PublishedMethod<TNotifyEvent>("Timer1Timer", &TTestForm::Timer1Timer),
       PublishedMethod<TKeyPressEvent>("editIDKeyPress", &TTestForm::editIDKeyPress),
       PublishedMethod<TTestServerEvent>("serverLineEvent", &TTestForm::serverLineEvent)}};
}

// TestFormInfo builds the description once, as "TForm1", and returns the same object on every
// call.
const TClassInfo& TTestForm::TestFormInfo() {
  static const TClassInfo info = MakeFormInfo("TForm1");
  return info;
}

void TTestForm::editIDKeyPress(TObject& Sender, char& Key) {
  Call("editIDKeyPress", Sender);
  // After recording the call, the handler sets Key to 0.
  Key = 0;
}

void TTestForm::serverLineEvent(TObject& Sender, int /*Event*/, const std::string& /*Msg*/) {
  Call("serverLineEvent", Sender);
}

void RegisterRecordingClasses() {
  // The base is registered too, without a factory, so that a stream naming
  // it shows the "cannot be created" path.
  RegisterClass(ControlInfo());
  // The eight creatable classes, each registered once per call.
  for (const TClassInfo* info : {&MemoInfo(), &PanelInfo(), &ImageInfo(), &LabelInfo(), &EditInfo(),
                                 &ButtonInfo(), &CheckBoxInfo(), &TimerInfo()}) {
    RegisterClass(*info);
  }
}

// Tries each event type the form uses for events; a method of any other type is not called. The
// result is empty unless exactly one form call was added and it came from this Sender, so an
// unbound or wrongly bound event gives "".
std::string InvokedHandler(const TPropValue& Value, TTestForm& Form, TComponent& Sender) {
  std::size_t before = Form.Calls.size();
  if (const auto* notify = std::any_cast<TNotifyEvent>(&Value.Method)) {
    (*notify)(Sender);
  } else if (const auto* keyPress = std::any_cast<TKeyPressEvent>(&Value.Method)) {
    // A key press handler needs a modifiable char; 'a' is passed in.
    char key = 'a';
    (*keyPress)(Sender, key);
  }
  if (Form.Calls.size() != before + 1 || Form.LastSender != &Sender) {
    return "";
  }
  return Form.Calls.back();
}

std::string Render(const TPropValue& Value) {
  // Wraps each item in quote and puts a comma only between items, for example {"akTop","akLeft"}
  // with no quote gives "akTop,akLeft".
  auto join = [](const std::vector<std::string>& items, const char* quote) {
    std::string text;
    for (const std::string& item : items) {
      text += (text.empty() ? "" : ",") + std::string(quote) + item + quote;
    }
    return text;
  };
  switch (Value.Kind) {
    case TPropKind::Integer:
      return std::to_string(Value.Integer);
    case TPropKind::Boolean:
      return Value.Boolean ? "True" : "False";
    case TPropKind::String:
      return "'" + Value.Text + "'";
    case TPropKind::Enumeration:
      return Value.Text;
    case TPropKind::Set:
      return "[" + join(Value.Items, "") + "]";
    case TPropKind::Strings:
      return "(" + join(Value.Items, "'") + ")";
    case TPropKind::Binary:
      // Binary data renders only its size, for example "{3 bytes}", not its bytes.
      return "{" + std::to_string(Value.Text.size()) + " bytes}";
    case TPropKind::Component:
      return Value.Component != nullptr ? Value.Component->Name() : "nil";
    case TPropKind::Method:
      return "<method>";
  }
  // Reached only for a Kind value that is none of the listed enumerators.
  return "?";
}
