#pragma once

// The value codes of the binary component stream, as the component library
// writes them. The reader and the text form converter share this table, so a
// description written by either side reads the same.

#include <cstdint>

// The deepest level of a component, the root's children standing at level
// 1, that the reader and the text form converter take; both count the same
// levels (components only: a list is no level). Deep enough for any form a
// person designs; shallow enough that a hostile description cannot exhaust
// the stack of either, which descend through components by recursion.
inline constexpr int kMaxNesting = 200;

enum class TValueType : std::uint8_t {
  vaNull = 0,  // end of a property list, a child list or a value list
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,
  vaString = 6,  // length byte, then the bytes
  vaIdent = 7,   // length byte, then the identifier
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,   // 32-bit little-endian length, then the bytes
  vaSet = 11,      // short strings, up to an empty one
  vaLString = 12,  // 32-bit little-endian length, then the bytes
  vaNil = 13,
  vaCollection = 14,
  vaSingle = 15,
  vaCurrency = 16,
  vaDate = 17,
  vaWString = 18,  // 32-bit count of UTF-16 code units, then the units
  vaInt64 = 19,
  vaUTF8String = 20,  // 32-bit little-endian length, then the UTF-8 bytes
  vaUString = 21,     // as vaWString
  vaQWord = 22,
};

// The stream's first four bytes.
inline constexpr char kStreamSignature[] = "TPF0";

// A byte whose upper four bits are all set, where a component begins, is the
// filer-flags prefix; its lower four bits are the flags.
inline constexpr std::uint8_t kFilerFlagsMask = 0xF0;
inline constexpr std::uint8_t ffInherited = 0x01;
inline constexpr std::uint8_t ffChildPos = 0x02;  // a typed integer follows the flags byte
inline constexpr std::uint8_t ffInline = 0x04;
