#pragma once

// The server's side of a repeater in UltraVNC's "mode II": a TCP
// connection to the repeater, and the 250-byte block that names the ID
// ("ID:" and the digits, NUL bytes to its end) which the repeater uses to
// pair this server with a viewer that asks for the same ID.

#include <netdb.h>

#include <memory>
#include <optional>
#include <string>

#include "FileDescriptor.h"

inline constexpr std::size_t KIdBlockSize = 250;

// The block for Id (digits); nothing else is sent before RFB.
std::string IdBlock(const std::string& Id);

// A non-blocking connection being made to Host:Port, one address after the
// other. The caller polls Socket() for POLLOUT and then calls Check.
class TRepeaterDial {
 public:
  // Looks the host up (this may wait for the resolver). Nothing to try
  // when the name has no address: Done() at once and Connected() empty.
  TRepeaterDial(const std::string& Host, unsigned Port);

  // The socket being connected; -1 when every address has failed.
  int Socket() const { return FSocket.Get(); }
  // Takes the outcome of the current attempt once poll says Socket() is
  // writable: true when connected; else the next address is tried.
  bool Check();
  // True once connected or once no address is left.
  bool Done() const { return FConnected || !FSocket.Valid(); }
  // The connected socket, moved out; empty when the dial failed.
  TFileDescriptor TakeConnected();

 private:
  // Starts connecting to the next address; false when none is left.
  void TryNext();

  struct TFreeAddresses {
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
  };
  std::unique_ptr<addrinfo, TFreeAddresses> FAddresses;
  addrinfo* FNext = nullptr;
  TFileDescriptor FSocket;
  bool FConnected = false;
};
