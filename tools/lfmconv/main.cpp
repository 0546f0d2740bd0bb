// lfmconv: converts a text form into the binary component stream and into
// the C++ source that registers it.
//
//   lfmconv <form.lfm> <generated.cpp> [<stream.bin>]

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "FormSource.h"
#include "FormText.h"

namespace {

bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return false;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return true;
}

bool WriteFile(const std::string& path, const std::string& data) {
  // Written beside the target and renamed over it, so that a failed run
  // never leaves a half-written file that the build would take as current.
  std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(data.data(), static_cast<std::streamsize>(data.size())) ||
        !out.flush()) {
      return false;
    }
  }
  return std::rename(temp.c_str(), path.c_str()) == 0;
}

std::string BaseName(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: lfmconv <form.lfm> <generated.cpp> [<stream.bin>]\n";
    return 2;
  }
  std::string input = argv[1];
  std::string text;
  if (!ReadFile(input, text)) {
    std::cerr << input << ": cannot be read\n";
    return 1;
  }
  TConvertedForm form;
  try {
    form = ConvertFormText(text, input);
  } catch (const EFormTextError& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
  std::string source = GenerateFormSource(form.ClassName, form.Binary, BaseName(input));
  if (!WriteFile(argv[2], source)) {
    std::cerr << argv[2] << ": cannot be written\n";
    return 1;
  }
  if (argc == 4 && !WriteFile(argv[3], form.Binary)) {
    std::cerr << argv[3] << ": cannot be written\n";
    return 1;
  }
  return 0;
}
