// libFuzzer target for the binary component stream reader. Whatever the
// bytes, the reader either builds the tree or raises EReadError having
// freed everything it created; any other outcome (a crash, a sanitizer
// report, a leak, another exception) is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Reader.h"
#include "RecordingClasses.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = [] {
    RegisterRecordingClasses();
    return true;
  }();
  (void)registered;
  RecordingJournal().clear();

  TTestForm form;
  try {
    ReadComponentFromBinaryStream(std::string_view(reinterpret_cast<const char*>(data), size),
                                  form);
  } catch (const EReadError&) {
    if (form.ComponentCount() != 0) {
      std::abort();  // a failed read left components behind
    }
  }
  return 0;
}
