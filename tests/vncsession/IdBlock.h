#pragma once

// The 250-byte block with which a server and a viewer each tell a repeater
// of UltraVNC's "mode II" which ID they belong to: "ID:" and digits,
// padded with NUL bytes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::size_t IdBlockSize = 250;

// What a repeater sends a viewer before it reads the viewer's block.
inline constexpr std::string_view RepeaterGreeting = "RFB 000.000\n";

// The block for ID "ID:<Digits>"; Digits must be 1 to 200 digits
// (std::invalid_argument otherwise).
std::string MakeIdBlock(std::string_view Digits);

// "ID:<digits>" when Block (IdBlockSize bytes) is "ID:", at least one digit
// and NUL bytes to its end; nothing otherwise.
std::optional<std::string> ParseIdBlock(std::string_view Block);

// The block's text up to its first NUL, non-printable bytes as \xNN, in
// double quotes and cut at 40 characters: for a log line.
std::string Printable(std::string_view Block);
