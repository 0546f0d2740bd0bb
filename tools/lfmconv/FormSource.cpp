/*
 * Turns a converted form's bytes into C++ source. CppStringLiteral writes bytes as an escaped
 * literal, and GenerateFormSource wraps such literals in a translation unit whose static
 * initialiser registers the form under Name as kFormSourcePieces consecutive string_views.
 */
#include "FormSource.h"

#include <cstdint>
#include <cstdio>

std::string CppStringLiteral(std::string_view Binary) {
  constexpr std::size_t kBytesPerLine = 32;
  std::string out = "\"";
  for (std::size_t i = 0; i < Binary.size(); ++i) {
    // Every 32 input bytes the literal is closed and reopened on a new line; adjacent literals
    // join into one string, so the bytes are unchanged.
    if (i > 0 && i % kBytesPerLine == 0) {
      out += "\"\n      \"";
    }
    auto byte = static_cast<std::uint8_t>(Binary[i]);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte >= 0x20 && byte < 0x7F && byte != '?') {
      // '?' is escaped too, so that no pair of them reads as a trigraph in
      // an older dialect.
      out += static_cast<char>(byte);
    } else {
      // Always three octal digits: a following digit can never extend it.
      char escape[5];
      // Byte 0x0A becomes \012. The 5-byte buffer holds the backslash, three digits and the NUL.
      std::snprintf(escape, sizeof escape, "\\%03o", static_cast<unsigned>(byte));
      out += escape;
    }
  }
  out += "\"";
  return out;
}

std::string GenerateFormSource(const std::string& Name, std::string_view Binary,
                               const std::string& SourceName) {
  std::string out;
  out += "// Generated from " + SourceName + " by lfmconv at build time; edit the text form.\n";
  out += "#include <string_view>\n\n#include \"ResourceList.h\"\n\n";
  out += "namespace {\n\n";
  out += "// Registered while the program is initialised, before main runs.\n";
  out += "[[maybe_unused]] const bool kRegistered = [] {\n";
  // Name passes through CppStringLiteral too, so quotes or other bytes in it stay exact.
  out += "  LazarusResources().Add(" + CppStringLiteral(Name) + ", \"FORMDATA\", {\n";
  std::size_t size = Binary.size();
  std::size_t begin = 0;
  for (int piece = 0; piece < kFormSourcePieces; ++piece) {
    // The cut points are size*(piece+1)/5, rounded down. For 12 bytes they are 2, 4, 7, 9 and 12,
    // giving pieces of 2, 2, 3, 2 and 3 bytes. The last always ends at size, and an empty Binary
    // gives five empty pieces.
    std::size_t end = size * static_cast<std::size_t>(piece + 1) / kFormSourcePieces;
    std::string_view part = Binary.substr(begin, end - begin);
    out += "      // piece " + std::to_string(piece + 1) + ": " + std::to_string(part.size()) +
           " bytes\n";
    // The explicit length makes the view cover NUL bytes that a plain constructor from a const
    // char* would stop at.
    out += "      std::string_view(" + CppStringLiteral(part) + ", " + std::to_string(part.size()) +
           ")";
    out += piece + 1 < kFormSourcePieces ? ",\n" : "});\n";
    begin = end;
  }
  out += "  return true;\n}();\n\n}  // namespace\n";
  return out;
}
