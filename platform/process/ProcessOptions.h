#pragma once

// The options of a child's execution, as a small set.

#include <cstdint>
#include <initializer_list>

enum class TProcessOption : std::uint8_t {
  poUsePipes,        // standard input, output and error each on a pipe of their own
  poStderrToOutPut,  // with poUsePipes: standard error goes into the output pipe
  poWaitOnExit,      // Execute returns only once the child has ended
  poRunSuspended,    // the child stops itself (SIGSTOP) before it runs the program
};

using enum TProcessOption;

class TProcessOptions {
 public:
  constexpr TProcessOptions() = default;
  constexpr TProcessOptions(std::initializer_list<TProcessOption> members) {
    for (TProcessOption member : members) {
      Include(member);
    }
  }

  constexpr bool Contains(TProcessOption member) const { return (FBits & Bit(member)) != 0; }
  constexpr void Include(TProcessOption member) {
    FBits = static_cast<std::uint8_t>(FBits | Bit(member));
  }
  constexpr void Exclude(TProcessOption member) {
    FBits = static_cast<std::uint8_t>(FBits & ~Bit(member));
  }
  constexpr bool Empty() const { return FBits == 0; }

  friend constexpr bool operator==(TProcessOptions, TProcessOptions) = default;

 private:
  static constexpr std::uint8_t Bit(TProcessOption member) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(member));
  }
  std::uint8_t FBits = 0;
};
