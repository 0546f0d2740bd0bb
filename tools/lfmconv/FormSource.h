#pragma once

// The C++ source that registers a converted form with the program's
// resource list at static initialisation.

#include <string>
#include <string_view>

// The stored description is handed to the resource list as this many pieces.
inline constexpr int kFormSourcePieces = 5;

// A translation unit whose only effect is
//   LazarusResources().Add(Name, "FORMDATA", {piece1, ..., piece5})
// before main runs. The pieces are Binary cut into five parts, end to end,
// written as string literals of exact length (NUL bytes included).
// SourceName only labels the generated file's header comment.
std::string GenerateFormSource(const std::string& Name, std::string_view Binary,
                               const std::string& SourceName);

// Binary as a C++ string literal (split over lines), escaping every byte
// that is not plain printable ASCII so the literal's length is exact.
std::string CppStringLiteral(std::string_view Binary);
