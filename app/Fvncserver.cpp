#include "Fvncserver.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "ExecutableFolder.h"
#include "Runtime.h"
#include "Settings.h"

TForm1* Form1 = nullptr;

namespace {
// The ID ends the server's command line unquoted, so anything but digits
// there could add an argument of its own. The box already takes nothing
// else; this is the last look before the ID leaves the window. Empty is
// allowed: an automatic restart after the box was emptied gives "ID:".
constexpr std::size_t kMaxIdDigits = 4;

bool IsServerId(std::string_view Id) {
  return Id.size() <= kMaxIdDigits &&
         std::all_of(Id.begin(), Id.end(), [](char c) { return c >= '0' && c <= '9'; });
}
}  // namespace

const TClassInfo& TForm1::StaticClassInfo() {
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
          PublishedMethod<TServerEvent>("serverLineEvent", &TForm1::serverLineEvent),
      }};
  return info;
}

void TForm1::FormCreate(TObject& /*Sender*/) {
  FServer = new TServerProcess(this);  // owned, and freed, by the window
  FFullHeight = Height();
  SetHeight(Panel1->Height());
  FServer->SetOnServerEvent(std::bind_front(&TForm1::serverLineEvent, this));
}

void TForm1::FormDestroy(TObject& /*Sender*/) {
  FServer->Stop();
}

void TForm1::cbLoggingChange(TObject& /*Sender*/) {
  if (cbLogging->Checked()) {
    SetHeight(FFullHeight);
  } else {
    SetHeight(Panel1->Height());
  }
}

void TForm1::Timer1Timer(TObject& /*Sender*/) {
  FServer->Poll();
}

void TForm1::editIDKeyPress(TObject& /*Sender*/, char& Key) {
  const auto byte = static_cast<unsigned char>(Key);
  if (byte < 32 || (byte >= '0' && byte <= '9')) {
    return;
  }
  Key = 0;
}

void TForm1::StartServer() {
  Memo1->Lines().Clear();
  const std::string folder = ExecutableFolder(ParamStr0());
  const std::string id = editID->Text();
  if (!IsServerId(id)) {
    throw Exception("Invalid ID \"" + id + "\": an ID is up to four digits");
  }
  const std::string commandLine =
      "\"" + folder + "./vnc/OSXvnc-server" + "\"" + " -repeater -connectHost " + kRepeaterHost +
      " -connectPort 2011 -maxDepth 8 -disableScreenSaver -desktop ID:" + id;
  FServer->Start(commandLine);
  Memo1->Lines().Add("Waiting for VNC client to connect.");
  btnStartStop->SetCaption("Stop VNC");
  lbStatus->SetCaption("waiting for client");
}

void TForm1::btnStartStopClick(TObject& /*Sender*/) {
  if (FServer->Active()) {
    StopServer();
    return;
  }
  if (!editID->Text().empty()) {
    StartServer();
  }
}

void TForm1::StopServer() {
  FServer->Stop();
  btnStartStop->SetCaption("Start VNC");
  lbStatus->SetCaption("stopped.");
}

void TForm1::serverLineEvent(TObject& /*sender*/, std::int32_t Event, std::string msg) {
  Memo1->Lines().Add(msg);
  switch (Event) {
    case 2: {
      const std::string_view line(msg);
      if (line.find("disconnected") != std::string_view::npos) {
        // The read loop raises lines only while the supervisor is active; a
        // line raised while it is not is the unfinished one a stop hands
        // over. Restarting from inside that stop would leave a server the
        // stop's caller no longer knows of (one that outlives the window when
        // the stop is the window's last), so such a line never restarts.
        const bool fromReadLoop = FServer->Active();
        StopServer();
        if (fromReadLoop && cbAutoRestart->Checked()) {
          StartServer();
        }
      } else if (line.find("Client Connected") != std::string_view::npos) {
        lbStatus->SetCaption("connected");
      }
      break;
    }
    case 3:
      StopServer();
      break;
    default:
      break;
  }
}
