#pragma once

// A move-only owner of one POSIX descriptor. The descriptor is closed when
// the owner goes away or is assigned another one; Close is safe to call any
// number of times.

class TFileDescriptor {
 public:
  TFileDescriptor() = default;
  explicit TFileDescriptor(int fd) : FHandle(fd) {}
  ~TFileDescriptor() { Close(); }

  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  TFileDescriptor(TFileDescriptor&& other) noexcept : FHandle(other.Release()) {}
  TFileDescriptor& operator=(TFileDescriptor&& other) noexcept;

  int Get() const { return FHandle; }
  bool Valid() const { return FHandle >= 0; }

  // Gives up ownership without closing; the owner is empty afterwards.
  int Release();
  // Closes the descriptor when one is held. Not retried on EINTR: Linux has
  // released the descriptor by then, and a retry could close a stranger's.
  void Close();

 private:
  int FHandle = -1;
};

// Both ends of one pipe, each close-on-exec, so that no other child ever
// inherits them by accident.
struct TPipe {
  TFileDescriptor ReadEnd;
  TFileDescriptor WriteEnd;
};

// Makes a pipe with O_CLOEXEC on both ends; false (errno set) when the
// system refuses.
bool MakePipe(TPipe& pipe);
