#include "UServerProcess.h"

#include "Process.h"
#include "TypInfo.h"

TServerProcess::TServerProcess(TComponent* AOwner)
    : TComponent(AOwner), FProcess(new TProcess(this)) {}

// The owned TProcess goes with the base: its pipes close, the child stays.
TServerProcess::~TServerProcess() = default;

const TClassInfo& TServerProcess::StaticClassInfo() {
  static const TClassInfo info{
      "TServerProcess",
      &TComponent::StaticClassInfo(),
      [](TComponent* owner) { return new TServerProcess(owner); },
      {Property<TServerProcess>("OnServerEvent", TPropKind::Method,
                                [](TServerProcess& self, const TPropValue& value) {
                                  self.SetOnServerEvent(
                                      MethodAs<TServerEvent>(value, "OnServerEvent"));
                                })},
      {},
      {}};
  return info;
}

void TServerProcess::DoEvent(std::int32_t Event, const std::string& msg) {
  if (!FOnServerEvent) {
    return;
  }
  // A handler may rebind or clear OnServerEvent while it runs; calling a
  // copy keeps the running callable alive until it returns.
  TServerEvent handler = FOnServerEvent;
  handler(*this, Event, msg);
}

void TServerProcess::Start(const std::string& CommandLine) {
  if (FActive) {
    return;
  }
  FProcess->SetCommandLine(CommandLine);
  FProcess->SetOptions({poUsePipes});
  FProcess->Execute();
  FProcess->CloseInput();
  DoEvent(0, "Process started.");
  FBuffer.clear();
  FActive = true;
}

void TServerProcess::Stop() {
  if (!FActive) {
    return;
  }
  FActive = false;
  FProcess->Terminate(0);
  FProcess->CloseStderr();
  FProcess->CloseOutput();
  FProcess->WaitOnExit();
  if (!FBuffer.empty()) {
    DoEvent(2, FBuffer);
  }
  DoEvent(1, "Process finished.");
}

bool TServerProcess::Poll() {
  if (!FActive) {
    return false;
  }
  // Nothing reads the child's standard output otherwise; a child that fills
  // that pipe would hang in its write.
  if (TInputPipeStream* output = FProcess->Output()) {
    output->Discard();
  }
  bool result = ReadOutput();
  if (result) {
    DoEvent(3, "Pipe closed.");
  }
  return result;
}

bool TServerProcess::StderrReadable() const {
  TInputPipeStream* stream = FProcess->Stderr();
  if (stream == nullptr) {
    return false;
  }
  // At end of file the pipe reports no bytes; letting the read happen then
  // makes it fail, so a child that has gone is reported and not taken for
  // one that is quiet.
  return stream->NumBytesAvailable() > 0 || stream->AtEndOfFile();
}

bool TServerProcess::ReadOutput() {
  bool result = false;
  try {
    // Active and the stream are taken anew for every byte: a handler that
    // stops the child ends the loop, one that restarts it moves the loop on
    // to the new child.
    while (FActive && StderrReadable()) {
      std::uint8_t byte = FProcess->Stderr()->ReadByte();
      if (byte == 10) {
        std::string line = FBuffer;
        FBuffer.clear();
        DoEvent(2, line);
      } else {
        FBuffer.push_back(static_cast<char>(byte));
      }
    }
  } catch (...) {
    result = true;
  }
  return result;
}
