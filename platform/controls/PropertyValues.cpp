/*
 * Reads a size field stored little-endian at Offset and returns that many bytes after it, refusing
 * data too short for either.
 */
#include "PropertyValues.h"

std::string LengthPrefixedData(const std::string& Data, std::size_t Offset) {
  if (Data.size() < Offset + 4) {
    throw Exception("Picture data too short for its size field");
  }
  std::uint32_t size = 0;
  // The bytes run from the highest down: bytes 01 00 00 00 give a size of 1.
  for (int i = 3; i >= 0; --i) {
    size = (size << 8) | static_cast<unsigned char>(Data[Offset + static_cast<std::size_t>(i)]);
  }
  // The first check keeps this subtraction from wrapping, and no Offset + 4 + size sum can
  // overflow.
  if (Data.size() - Offset - 4 < size) {
    throw Exception("Picture data shorter than its size field says (" + std::to_string(size) +
                    " bytes)");
  }
  return Data.substr(Offset + 4, size);
}
