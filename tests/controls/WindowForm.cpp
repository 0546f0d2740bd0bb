/*
 * Implements the test window's handlers, which only count or record what reaches them, and the
 * class tables through which the description reader finds published fields and handlers by name.
 * FormCreate records the form and panel heights as they stand when it runs, then calls CreateHook;
 * FormDestroy calls DestroyHook. The hooks are static, so every TForm1 shares them, and a test
 * that sets one must clear it again.
 */
#include "WindowForm.h"

// Empty by default, so FormCreate and FormDestroy skip them unless a test assigns one.
std::function<void(TForm1&)> TForm1::CreateHook;
std::function<void(TForm1&)> TForm1::DestroyHook;

void TForm1::btnStartStopClick(TObject& /*Sender*/) {
  ++Clicks;
}

void TForm1::cbLoggingChange(TObject& /*Sender*/) {
  ++Changes;
}

void TForm1::FormCreate(TObject& /*Sender*/) {
  HeightAtCreate = Height();
  // -1 marks a panel that was not there yet when OnCreate ran.
  PanelHeightAtCreate = Panel1 != nullptr ? Panel1->Height() : -1;
  if (CreateHook) {
    CreateHook(*this);
  }
}

void TForm1::FormDestroy(TObject& /*Sender*/) {
  if (DestroyHook) {
    DestroyHook(*this);
  }
}

void TForm1::Timer1Timer(TObject& /*Sender*/) {
  ++Ticks;
}

// Printable bytes other than digits are swallowed by setting Key to 0, while control bytes below
// 32 pass. For example 'a' (97) becomes 0, '7' is kept, and backspace (8) or return (13) is kept.
// The unsigned cast makes bytes from 128 up count as printable non-digits instead of negative
// values.
void TForm1::editIDKeyPress(TObject& /*Sender*/, char& Key) {
  auto byte = static_cast<unsigned char>(Key);
  if (byte >= 32 && (byte < '0' || byte > '9')) {
    Key = 0;
  }
}

const TClassInfo& TForm1::StaticClassInfo() {
  // Built once, on the first call. The names must match those the stored description uses, and
  // each handler is registered under the event type its signature fits: TKeyPressEvent for the key
  // filter and TNotifyEvent for the rest.
  static const TClassInfo info{
      "TForm1",
      &TForm::StaticClassInfo(),
      {},
      {},
      {
          PublishedField("btnStartStop", &TForm1::btnStartStop),
          PublishedField("cbLogging", &TForm1::cbLogging),
          PublishedField("cbAutoRestart", &TForm1::cbAutoRestart),
          PublishedField("editID", &TForm1::editID),
          PublishedField("Image1", &TForm1::Image1),
          PublishedField("Label1", &TForm1::Label1),
          PublishedField("lbStatus", &TForm1::lbStatus),
          PublishedField("Memo1", &TForm1::Memo1),
          PublishedField("Panel1", &TForm1::Panel1),
          PublishedField("Timer1", &TForm1::Timer1),
      },
      {
          PublishedMethod<TNotifyEvent>("btnStartStopClick", &TForm1::btnStartStopClick),
          PublishedMethod<TNotifyEvent>("cbLoggingChange", &TForm1::cbLoggingChange),
          PublishedMethod<TNotifyEvent>("FormCreate", &TForm1::FormCreate),
          PublishedMethod<TNotifyEvent>("FormDestroy", &TForm1::FormDestroy),
          PublishedMethod<TNotifyEvent>("Timer1Timer", &TForm1::Timer1Timer),
          PublishedMethod<TKeyPressEvent>("editIDKeyPress", &TForm1::editIDKeyPress),
      }};
  return info;
}

const TClassInfo& TNoDescriptionForm::StaticClassInfo() {
  // Has no fields or handlers, and its parent is TForm's table.
  static const TClassInfo info{"TNoDescriptionForm", &TForm::StaticClassInfo(), {}, {}, {}, {}};
  return info;
}
