/*
 * Builds and checks the fixed-size ID block. MakeIdBlock rejects bad input with
 * std::invalid_argument and pads "ID:" plus digits with NUL bytes to IdBlockSize. ParseIdBlock
 * accepts only that exact shape. Printable turns any received block into a short quoted text.
 */
#include "IdBlock.h"

#include <cstdio>
#include <stdexcept>

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::string MakeIdBlock(std::string_view Digits) {
  if (Digits.empty() || Digits.size() > 200) {
    throw std::invalid_argument("an ID is 1 to 200 digits");
  }
  for (char c : Digits) {
    if (!IsDigit(c)) {
      throw std::invalid_argument("an ID is digits only");
    }
  }
  std::string block = "ID:";
  block += Digits;
  // With at most 200 digits, "ID:" plus digits is at most 203 bytes, so resize only pads.
  block.resize(IdBlockSize, '\0');
  return block;
}

std::optional<std::string> ParseIdBlock(std::string_view Block) {
  if (Block.size() != IdBlockSize || !Block.starts_with("ID:")) {
    return std::nullopt;
  }
  std::size_t end = 3;
  while (end < Block.size() && IsDigit(Block[end])) {
    ++end;
  }
  // At least one digit is required: "ID:" followed only by NULs is refused.
  if (end == 3) {
    return std::nullopt;
  }
  // Anything after the digits must be NUL, so "ID:12a" is refused.
  for (std::size_t i = end; i < Block.size(); ++i) {
    if (Block[i] != '\0') {
      return std::nullopt;
    }
  }
  return std::string(Block.substr(0, end));
}

std::string Printable(std::string_view Block) {
  // find gives npos when there is no NUL; min brings that down to the block's size.
  const std::size_t end = std::min(Block.find('\0'), Block.size());
  std::string text = "\"";
  for (std::size_t i = 0; i < end && i < 40; ++i) {
    const auto byte = static_cast<unsigned char>(Block[i]);
    if (byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\') {
      text += static_cast<char>(byte);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      text += escaped;
    }
  }
  // More than 40 bytes before the NUL is marked by "..." after the part shown.
  if (end > 40) {
    text += "...";
  }
  return text + "\"";
}
