/*
 * Drives a THandshakeWatch with recorded RFB conversations, each a list of pieces marked as coming
 * from the server or from the viewer, and checks the state it reports. Each table row names the
 * state expected just before its last piece and just after it, so a row pins down which single
 * piece makes the state change. The same rows are replayed one byte at a time to show that the
 * result does not depend on how reads cut the stream. A last test feeds an endless viewer stream
 * and expects the watch to end Broken.
 */
#include "Handshake.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// One piece of the conversation: from the server (x11vnc) or the viewer.
struct TPiece {
  // True for bytes the server sent and false for the viewer's; Give uses it to choose FromServer
  // or FromViewer.
  bool FromServer;
  std::string Bytes;
};

// Shorthand for a server piece in the table rows; V below makes a viewer piece.
TPiece S(std::string bytes) {
  return {true, std::move(bytes)};
}
TPiece V(std::string bytes) {
  return {false, std::move(bytes)};
}

// Packs a value as four big-endian bytes, the way RFB sends its 32-bit fields: U32(7) is
// "\0\0\0\x07". Each cast keeps only the low eight bits of its shift.
std::string U32(unsigned value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

// Builds a ServerInit message from 4 bytes of size, 16 of pixel format, a 4-byte name length and
// then the name, so ServerInit("ID:4711") is 4 + 16 + 4 + 7 = 31 bytes.
std::string ServerInit(const std::string& name) {
  // Width and height take two bytes each, high byte first: 5,0 is 0x0500 and 3,32 is 0x0320.
  std::string init = {5, 0, 3, 32};  // 1280x800
  init += std::string(16, '\x01');   // pixel format
  // An empty name, as in UnknownMinorSpeaks33, ends the message with a zero length field.
  return init + U32(static_cast<unsigned>(name.size())) + name;
}

// One table row. Pieces must hold at least one piece, because the first test splits off the last
// one with back().
struct TConversation {
  const char* Name;
  std::vector<TPiece> Pieces;
  THandshakeState Before;  // before the last piece
  THandshakeState After;   // after it
};

// Lets gtest print a failing row by its name instead of dumping its bytes.
void PrintTo(const TConversation& c, std::ostream* out) {
  *out << c.Name;
}

class Handshakes : public testing::TestWithParam<TConversation> {};

void Give(THandshakeWatch& watch, const TPiece& piece) {
  if (piece.FromServer) {
    watch.FromServer(piece.Bytes);
  } else {
    watch.FromViewer(piece.Bytes);
  }
}

TEST_P(Handshakes, StateBeforeAndAfterTheLastPiece) {
  const std::vector<TPiece>& pieces = GetParam().Pieces;
  THandshakeWatch watch;
  // Feeds every piece except the last, so that the Before state can be checked.
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    Give(watch, pieces[i]);
  }
  EXPECT_EQ(watch.State(), GetParam().Before);
  Give(watch, pieces.back());
  EXPECT_EQ(watch.State(), GetParam().After);
}

// Byte by byte, the same conversation ends the same way: the watch does
// not depend on how the bytes were cut into reads.
TEST_P(Handshakes, ByteByByte) {
  THandshakeWatch watch;
  for (const TPiece& piece : GetParam().Pieces) {
    for (char c : piece.Bytes) {
      // Each byte keeps the direction of its piece, so only the cut into reads changes and the
      // order of each side's bytes stays the same.
      Give(watch, TPiece{piece.FromServer, std::string(1, c)});
    }
  }
  EXPECT_EQ(watch.State(), GetParam().After);
}

// The version strings are 12 bytes each. The server always offers 3.8, and the viewer's reply
// decides which variant of the handshake follows.
const std::string K38 = "RFB 003.008\n";
const std::string K37 = "RFB 003.007\n";
const std::string K33 = "RFB 003.003\n";
using enum THandshakeState;

// The rows cover each version the viewer may pick (3.8, 3.7, 3.3, an unknown minor that speaks
// 3.3, and minor 889 that speaks 3.8), security types 1 and 2, split and early messages, and runs
// that stop short or fail. In ServerInitNotWhole the first 30 of the 31 ServerInit bytes leave the
// state at Began, and the final "1" finishes it. The state stays NoViewer until the viewer's
// version arrives, and a reply that is not RFB goes straight from NoViewer to Broken.
INSTANTIATE_TEST_SUITE_P(
    Table, Handshakes,
    testing::Values(
        TConversation{"Rfb38None",
                      {S(K38), V(K38), S("\x01\x01"), V("\x01"), S(U32(0)), V("\x01"),
                       S(ServerInit("ID:4711"))},
                      Began,
                      Finished},
        TConversation{"Rfb37NoneHasNoResult",
                      {S(K38), V(K37), S("\x01\x01"), V("\x01"), V("\x01"), S(ServerInit("ID:1"))},
                      Began,
                      Finished},
        TConversation{"Rfb33None",
                      {S(K38), V(K33), S(U32(1)), V("\x01"), S(ServerInit("ID:1"))},
                      Began,
                      Finished},
        TConversation{"UnknownMinorSpeaks33",
                      {S(K38), V("RFB 003.005\n"), S(U32(1)), V("\x01"), S(ServerInit(""))},
                      Began,
                      Finished},
        TConversation{"AppleMinorSpeaks38",
                      {S(K38), V("RFB 003.889\n"), S("\x01\x01"), V("\x01"), S(U32(0)), V("\x01"),
                       S(ServerInit("x"))},
                      Began,
                      Finished},
        TConversation{"VncAuthentication",
                      {S(K38), V(K38), S("\x01\x02"), V("\x02"), S(std::string(16, 'c')),
                       V(std::string(16, 'r')), S(U32(0)), V("\x01"), S(ServerInit("ID:1"))},
                      Began,
                      Finished},
        // Only the last byte of the desktop name finishes it.
        TConversation{"ServerInitNotWhole",
                      {S(K38), V(K38), S("\x01\x01"), V("\x01"), S(U32(0)), V("\x01"),
                       S(ServerInit("ID:4711").substr(0, 30)), S("1")},
                      Began,
                      Finished},
        // The viewer's messages after ClientInit, before ServerInit came.
        TConversation{"ViewerRunsAhead",
                      {S(K38), V(K38), S("\x01\x01"), V("\x01"), S(U32(0)),
                       V(std::string("\x01") + std::string(20, '\x00') + "\x02\x00\x00\x01"),
                       S(ServerInit("ID:4711"))},
                      Began,
                      Finished},
        TConversation{"NothingFromTheViewer", {S(K38)}, NoViewer, NoViewer},
        TConversation{"ViewerSentItsVersionOnly", {S(K38), V(K38)}, NoViewer, Began},
        TConversation{
            "NoClientInitYet", {S(K38), V(K38), S("\x01\x01"), V("\x01"), S(U32(0))}, Began, Began},
        TConversation{"SecurityFailed",
                      {S(K38), V(K38), S("\x01\x02"), V("\x02"), S(std::string(16, 'c')),
                       V(std::string(16, 'r')), S(U32(1))},
                      Began,
                      Broken},
        TConversation{
            "NoSecurityTypes", {S(K38), V(K38), S(std::string("\x00", 1))}, Began, Broken},
        TConversation{"UnknownType", {S(K38), V(K38), S("\x01\x10"), V("\x10")}, Began, Broken},
        TConversation{"NotRfb", {S(K38), V("GET / HTTP/1.1\r\n")}, NoViewer, Broken}),
    [](const testing::TestParamInfo<TConversation>& param) {
      // Names each instance after its row's Name, so every Name must be a valid gtest name made
      // only of letters and digits.
      return std::string(param.param.Name);
    });

// Only the two version strings have been exchanged, so the watch is waiting for server bytes. Up
// to 100 sends of 4096 bytes, 409600 bytes in all, must bring it to Broken, and ViewerCame must
// still report that a viewer arrived.
TEST(Handshake, AViewerThatSendsEndlesslyBeforeTheHandshakeIsBroken) {
  THandshakeWatch watch;
  watch.FromServer(K38);
  watch.FromViewer(K38);
  // Waiting for the server's security types, the viewer keeps sending.
  for (int i = 0; i < 100 && watch.State() != THandshakeState::Broken; ++i) {
    watch.FromViewer(std::string(4096, 'x'));
  }
  EXPECT_EQ(watch.State(), THandshakeState::Broken);
  EXPECT_TRUE(watch.ViewerCame());
}

}  // namespace
