/*
 * Moves ownership between TFileDescriptor objects, closes them, and makes close-on-exec pipes
 * whose ends go straight into owners.
 */
#include "FileDescriptor.h"

#include <fcntl.h>
#include <unistd.h>

TFileDescriptor& TFileDescriptor::operator=(TFileDescriptor&& other) noexcept {
  // A self-move keeps the descriptor instead of closing it.
  if (this != &other) {
    Close();
    FHandle = other.Release();
  }
  return *this;
}

int TFileDescriptor::Release() {
  int fd = FHandle;
  FHandle = -1;
  return fd;
}

void TFileDescriptor::Close() {
  if (FHandle >= 0) {
    ::close(FHandle);
    FHandle = -1;
  }
}

bool MakePipe(TPipe& pipe) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    return false;
  }
  pipe.ReadEnd = TFileDescriptor(fds[0]);
  pipe.WriteEnd = TFileDescriptor(fds[1]);
  return true;
}
