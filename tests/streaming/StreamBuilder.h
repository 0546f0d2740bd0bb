/*
 * Builds, in a plain byte string, the binary form of a stored component description: the "TPF0"
 * signature, then for each component its class name and name as short strings, its properties as a
 * short-string name and a typed value each, and zero bytes that close the property list and the
 * child list. Every method appends and returns the builder, so calls chain in stream order;
 * nothing checks that the result is a well-formed stream. For example, Begin(form), Prop, Str,
 * End, then Begin(memo), End, End for the memo, and a last End for the form's children.
 */
#pragma once

// Writes binary component streams byte by byte, so a test can say exactly
// which bytes the reader meets and at which offset.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "ValueType.h"

class TStreamBuilder {
 public:
  std::size_t Size() const { return FBytes.size(); }
  const std::string& Bytes() const { return FBytes; }

  TStreamBuilder& Raw(std::string_view bytes) {
    FBytes += bytes;
    return *this;
  }
  TStreamBuilder& Byte(std::uint8_t value) {
    FBytes += static_cast<char>(value);
    return *this;
  }
  TStreamBuilder& Type(TValueType type) { return Byte(static_cast<std::uint8_t>(type)); }
  // Writes the low size bytes of value, least significant first: 0x0102 with size 2 gives 02 01,
  // and any higher bytes are dropped.
  TStreamBuilder& Little(std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) {
      Byte(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    return *this;
  }
  // One length byte and then the text, so this is meant for texts of up to 255 bytes.
  TStreamBuilder& Short(std::string_view text) {
    Byte(static_cast<std::uint8_t>(text.size()));
    return Raw(text);
  }

  TStreamBuilder& Signature() { return Raw("TPF0"); }
  // Class name and component name; properties follow.
  TStreamBuilder& Begin(std::string_view className, std::string_view name) {
    return Short(className).Short(name);
  }
  // Ends a property list or a child list.
  TStreamBuilder& End() { return Byte(0); }
  TStreamBuilder& Prop(std::string_view name) { return Short(name); }

  // The cast to unsigned keeps the two's complement bits, so -2 is written as FE, and as Int16 as
  // FE FF.
  TStreamBuilder& Int8(std::int8_t v) {
    return Type(TValueType::vaInt8).Little(static_cast<std::uint8_t>(v), 1);
  }
  TStreamBuilder& Int16(std::int16_t v) {
    return Type(TValueType::vaInt16).Little(static_cast<std::uint16_t>(v), 2);
  }
  TStreamBuilder& Int32(std::int32_t v) {
    return Type(TValueType::vaInt32).Little(static_cast<std::uint32_t>(v), 4);
  }
  TStreamBuilder& Int64(std::int64_t v) {
    return Type(TValueType::vaInt64).Little(static_cast<std::uint64_t>(v), 8);
  }
  TStreamBuilder& Str(std::string_view s) { return Type(TValueType::vaString).Short(s); }
  // A four-byte little-endian length, so unlike Str this carries texts longer than 255 bytes.
  TStreamBuilder& LStr(std::string_view s) {
    return Type(TValueType::vaLString).Little(s.size(), 4).Raw(s);
  }
  TStreamBuilder& Utf8(std::string_view s) {
    return Type(TValueType::vaUTF8String).Little(s.size(), 4).Raw(s);
  }
  // The count is in UTF-16 code units, not bytes, and each unit follows as two little-endian
  // bytes: u"Ab" gives 02 00 00 00, then 41 00 62 00.
  TStreamBuilder& WStr(std::u16string_view s) {
    Type(TValueType::vaWString).Little(s.size(), 4);
    for (char16_t unit : s) {
      Little(unit, 2);
    }
    return *this;
  }
  TStreamBuilder& Ident(std::string_view s) { return Type(TValueType::vaIdent).Short(s); }
  // No payload follows: the value is the type byte itself.
  TStreamBuilder& Bool(bool v) { return Type(v ? TValueType::vaTrue : TValueType::vaFalse); }
  TStreamBuilder& Binary(std::string_view data) {
    return Type(TValueType::vaBinary).Little(data.size(), 4).Raw(data);
  }
  // Members are bare short strings after the type byte; the final zero byte reads as an empty name
  // and ends the set.
  TStreamBuilder& Set(std::initializer_list<std::string_view> members) {
    Type(TValueType::vaSet);
    for (std::string_view member : members) {
      Short(member);
    }
    return Byte(0);
  }
  // Each item is a full vaString value, with its own type byte, and a zero byte ends the list.
  TStreamBuilder& List(std::initializer_list<std::string_view> items) {
    Type(TValueType::vaList);
    for (std::string_view item : items) {
      Str(item);
    }
    return Byte(0);
  }

 private:
  std::string FBytes;
};
