#pragma once

// Component classes for reading stored descriptions without any real
// control: each records every property set on it, in order, and what the
// reader did to it (parent, Loaded). They register under the names of the
// controls of the window's description (TMemo, TPanel, ...) and exist only
// in test and fuzz executables.

#include <functional>
#include <string>
#include <vector>

#include "Component.h"
#include "Events.h"
#include "TypInfo.h"

struct TRecordedSet {
  std::string Property;
  TPropValue Value;
};

// One line per set ("M1.Tag") and per Loaded ("Loaded M1"), over all
// recording components, in the order they happened.
std::vector<std::string>& RecordingJournal();

class TRecordingComponent : public TComponent {
 public:
  TRecordingComponent(TComponent* AOwner, const TClassInfo& Info);
  const TClassInfo& ClassInfo() const override { return FInfo; }
  void Loaded() override;

  void Record(const std::string& property, const TPropValue& value);
  // The value set last under that property name, or nullptr.
  const TPropValue* Last(const std::string& property) const;

  std::vector<TRecordedSet> Sets;
  int LoadedCount = 0;

 private:
  const TClassInfo& FInfo;
};

// A visual component: keeps the parent the reader gives it.
class TRecordingControl : public TRecordingComponent {
 public:
  using TRecordingComponent::TRecordingComponent;
  void SetParentComponent(TComponent* Value) override { Parent = Value; }
  TComponent* Parent = nullptr;
};

class TRecordingTimer : public TRecordingComponent {
 public:
  using TRecordingComponent::TRecordingComponent;
};

using TTestServerEvent = std::function<void(TObject& Sender, int Event, const std::string& Msg)>;

// A root shaped like the window class: published fields for its ten
// components and published methods for its seven handlers, each of which
// records its own name in Calls.
class TTestForm : public TRecordingControl {
 public:
  // Info defaults to the class registered as "TForm1"; tests that need a
  // root of another class name pass their own (see TestFormInfo).
  explicit TTestForm(const TClassInfo& Info = TestFormInfo());
  static const TClassInfo& TestFormInfo();
  // A root class like "TForm1" in every respect but its name.
  static TClassInfo MakeFormInfo(std::string Name);

  void btnStartStopClick(TObject& Sender) { Call("btnStartStopClick", Sender); }
  void cbLoggingChange(TObject& Sender) { Call("cbLoggingChange", Sender); }
  void FormCreate(TObject& Sender) { Call("FormCreate", Sender); }
  void FormDestroy(TObject& Sender) { Call("FormDestroy", Sender); }
  void Timer1Timer(TObject& Sender) { Call("Timer1Timer", Sender); }
  void editIDKeyPress(TObject& Sender, char& Key);
  void serverLineEvent(TObject& Sender, int Event, const std::string& Msg);

  TRecordingControl* btnStartStop = nullptr;
  TRecordingControl* cbLogging = nullptr;
  TRecordingControl* cbAutoRestart = nullptr;
  TRecordingControl* editID = nullptr;
  TRecordingControl* Image1 = nullptr;
  TRecordingControl* Label1 = nullptr;
  TRecordingControl* lbStatus = nullptr;
  TRecordingControl* Memo1 = nullptr;
  TRecordingControl* Panel1 = nullptr;
  TRecordingTimer* Timer1 = nullptr;

  std::vector<std::string> Calls;
  TObject* LastSender = nullptr;

 private:
  void Call(const char* name, TObject& sender) {
    Calls.emplace_back(name);
    LastSender = &sender;
  }
};

// Registers TTestControl (not creatable by name), TMemo, TPanel, TImage,
// TLabel, TEdit, TButton, TCheckBox and TTimer. Safe to call again.
void RegisterRecordingClasses();

// Invokes a recorded Method value (a TNotifyEvent or a TKeyPressEvent) with
// Sender and returns the name of the handler of Form that it reached, or
// "" when it reached none.
std::string InvokedHandler(const TPropValue& Value, TTestForm& Form, TComponent& Sender);

// A short text for a recorded value: 310, True, 'text', alTop, [a,b],
// ('a','b'), {3130 bytes}, the referenced component's name, <method>.
std::string Render(const TPropValue& Value);
