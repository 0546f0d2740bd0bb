// Reads the window's stored description, as the build converted and
// registered it, into recording classes and checks every stored property of
// every component against the window's layout table.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "FormResource.h"
#include "RecordingClasses.h"
#include "ResourceList.h"

namespace {

std::string ReadFile(const std::string& path) {
  // Reads the whole file as binary. A file that cannot be opened fails the current test, yet an
  // empty string is still returned and the caller carries on.
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::string PictureFile(const char* name) {
  return ReadFile(std::string(ZUDIDO_SOURCE_DIR) + "/app/pictures/" + name);
}

std::string Little32(std::size_t value) {
  // Encodes the low 32 bits of value least significant byte first: 3126 gives 36 0C 00 00.
  std::string bytes;
  for (int i = 0; i < 4; ++i) {
    bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  }
  return bytes;
}

// The layouts the controls decode.
std::string IconData() {
  // Icon data is the bitmap's byte count in 4 little-endian bytes, followed by the bitmap file
  // itself.
  std::string bmp = PictureFile("icon.bmp");
  return Little32(bmp.size()) + bmp;
}

std::string PictureData() {
  std::string png = PictureFile("logo.png");
  // Picture data starts with the graphic class name, prefixed by its length (0x17 = 23
  // characters). The PNG's length in 4 little-endian bytes follows, then the PNG file.
  return "\x17TPortableNetworkGraphic" + Little32(png.size()) + png;
}

// One component as the reader should leave it; Properties holds values in the order they are set.
struct TExpectedComponent {
  const char* Name;
  const char* ClassName;
  const char* Parent;  // "" for none
  // Property and value: Render() of the value; a handler's name for an
  // event; the exact bytes for binary data.
  std::vector<std::pair<std::string, std::string>> Properties;
};

std::vector<TExpectedComponent> Layout() {
  // Lists the root first, then the owned components in creation order.
  return {
      {"Form1",
       "TForm1",
       "",
       {{"Left", "310"},
        {"Height", "219"},
        {"Top", "228"},
        {"Width", "454"},
        {"HorzScrollBar.Page", "453"},
        {"VertScrollBar.Page", "218"},
        {"ActiveControl", "Memo1"},
        {"Caption", "'Korvalen Remote Help'"},
        {"ClientHeight", "219"},
        {"ClientWidth", "454"},
        {"Icon.Data", IconData()},
        {"OnCreate", "FormCreate"},
        {"OnDestroy", "FormDestroy"}}},
      {"Memo1",
       "TMemo",
       "Form1",
       {{"Height", "155"},
        {"Top", "64"},
        {"Width", "454"},
        {"Align", "alClient"},
        {"Alignment", "taCenter"},
        {"Lines.Strings", "('')"},
        {"ReadOnly", "True"},
        {"ScrollBars", "ssAutoVertical"},
        {"TabOrder", "0"}}},
      {"Panel1",
       "TPanel",
       "Form1",
       {{"Height", "64"},
        {"Width", "454"},
        {"Align", "alTop"},
        {"ClientHeight", "64"},
        {"ClientWidth", "454"},
        {"TabOrder", "1"}}},
      {"Image1",
       "TImage",
       "Panel1",
       {{"Left", "216"},
        {"Height", "25"},
        {"Top", "8"},
        {"Width", "224"},
        {"Picture.Data", PictureData()}}},
      {"Label1",
       "TLabel",
       "Panel1",
       {{"Left", "16"},
        {"Height", "13"},
        {"Top", "20"},
        {"Width", "13"},
        {"Caption", "'ID'"},
        {"ParentColor", "False"}}},
      {"lbStatus",
       "TLabel",
       "Panel1",
       {{"Left", "16"},
        {"Height", "23"},
        {"Top", "40"},
        {"Width", "144"},
        {"ParentColor", "False"}}},
      {"editID",
       "TEdit",
       "Panel1",
       {{"Left", "40"},
        {"Height", "16"},
        {"Top", "16"},
        {"Width", "40"},
        {"CharCase", "ecUppercase"},
        {"MaxLength", "4"},
        {"OnKeyPress", "editIDKeyPress"},
        {"TabOrder", "0"},
        {"Text", "'4711'"}}},
      {"btnStartStop",
       "TButton",
       "Panel1",
       {{"Left", "96"},
        {"Height", "28"},
        {"Top", "10"},
        {"Width", "96"},
        {"BorderSpacing.InnerBorder", "4"},
        {"Caption", "'Start VNC'"},
        {"Default", "True"},
        {"OnClick", "btnStartStopClick"},
        {"TabOrder", "1"}}},
      {"cbLogging",
       "TCheckBox",
       "Panel1",
       {{"Left", "352"},
        {"Height", "20"},
        {"Top", "40"},
        {"Width", "80"},
        {"Caption", "'Show Log'"},
        {"OnChange", "cbLoggingChange"},
        {"TabOrder", "2"}}},
      {"cbAutoRestart",
       "TCheckBox",
       "Panel1",
       {{"Left", "184"},
        {"Height", "20"},
        {"Top", "40"},
        {"Width", "139"},
        {"Caption", "'Restart automatically'"},
        {"TabOrder", "3"}}},
      // A non-visual component: the timer class keeps no parent.
      {"Timer1",
       "TTimer",
       "",
       {{"Enabled", "True"}, {"Interval", "100"}, {"OnTimer", "Timer1Timer"}}},
  };
}

// Each test gets a fresh TTestForm, filled from the registered form resource in SetUp.
class FormTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterRecordingClasses();
    // A fatal failure here stops the test before its body runs if the resource cannot be read into
    // FForm.
    ASSERT_TRUE(InitResourceComponent(FForm));
  }

  // Turns a recorded value into the string the layout table holds: raw bytes for binary data, the
  // invoked handler's name for events, and Render() for everything else.
  std::string Actual(const TPropValue& value, TComponent& component) {
    switch (value.Kind) {
      case TPropKind::Binary:
        return value.Text;
      case TPropKind::Method:
        return InvokedHandler(value, FForm, component);
      default:
        return Render(value);
    }
  }

  TTestForm FForm;
};

TEST_F(FormTableTest, TheRegisteredEntryIsTheConvertedStreamByteForByte) {
  // The stream is registered under the name TForm1 with the type FORMDATA. It must equal the
  // converter's output file named by ZUDIDO_FORM_BINARY.
  const TLResource* resource = LazarusResources().Find("TForm1", "FORMDATA");
  ASSERT_NE(resource, nullptr);
  EXPECT_EQ(resource->Name, "TForm1");
  EXPECT_EQ(resource->Value.substr(0, 4), "TPF0");
  EXPECT_EQ(resource->Value, ReadFile(ZUDIDO_FORM_BINARY));
  // A zero byte inside the value shows it was stored with its full length and not cut at the first
  // NUL.
  EXPECT_NE(resource->Value.find('\0'), std::string::npos);
}

TEST_F(FormTableTest, EveryComponentEveryPropertyInOrder) {
  const std::vector<TExpectedComponent> layout = Layout();
  // The root is not among its own components, hence the +1.
  ASSERT_EQ(FForm.ComponentCount() + 1, static_cast<int>(layout.size()));
  for (std::size_t i = 0; i < layout.size(); ++i) {
    const TExpectedComponent& expected = layout[i];
    SCOPED_TRACE(expected.Name);
    // The root first, then the owned components in the order of creation.
    TComponent* component = i == 0 ? &FForm : FForm.Components(static_cast<int>(i - 1));
    EXPECT_EQ(component->Name(), expected.Name);
    EXPECT_EQ(component->ClassName(), expected.ClassName);
    EXPECT_EQ(component->Owner(), i == 0 ? nullptr : &FForm);
    auto* recording = dynamic_cast<TRecordingComponent*>(component);
    ASSERT_NE(recording, nullptr);
    auto* control = dynamic_cast<TRecordingControl*>(component);
    TComponent* parent = control != nullptr ? control->Parent : nullptr;
    EXPECT_EQ(parent != nullptr ? parent->Name() : std::string(), expected.Parent);
    // Each component records exactly one Loaded notification.
    EXPECT_EQ(recording->LoadedCount, 1);

    // A component reference is set once every component exists, after the
    // values set while reading: its place in the description is checked in
    // ReferencesKeepTheirPlaceInTheDescription.
    std::vector<std::pair<std::string, std::string>> sets;
    std::vector<std::pair<std::string, std::string>> references;
    for (const TRecordedSet& set : recording->Sets) {
      (set.Value.Kind == TPropKind::Component ? references : sets)
          .emplace_back(set.Property, Actual(set.Value, *component));
    }
    // References are set after all other values, so the recorded sets are regrouped with
    // references last, each group keeping its order.
    sets.insert(sets.end(), references.begin(), references.end());
    std::vector<std::pair<std::string, std::string>> want;
    std::vector<std::pair<std::string, std::string>> wantReferences;
    for (const auto& property : expected.Properties) {
      (property.first == "ActiveControl" ? wantReferences : want).push_back(property);
    }
    // ActiveControl is the only reference in the layout, so it alone moves to the end of the
    // expected list.
    want.insert(want.end(), wantReferences.begin(), wantReferences.end());
    // The counts must match before pairs are compared by index.
    ASSERT_EQ(sets.size(), want.size());
    for (std::size_t p = 0; p < want.size(); ++p) {
      SCOPED_TRACE(want[p].first);
      EXPECT_EQ(sets[p].first, want[p].first);
      EXPECT_EQ(sets[p].second, want[p].second);
    }
  }
}

TEST_F(FormTableTest, ReferencesKeepTheirPlaceInTheDescription) {
  const std::string& stream = LazarusResources().Find("TForm1", "FORMDATA")->Value;
  // Each search string carries the name's length byte (18 for VertScrollBar.Page, 13 for
  // ActiveControl), so it matches the property entry itself. Although the reference is set last,
  // in the stream it must stand between these two properties, as it does in the text.
  std::size_t before = stream.find("\x12VertScrollBar.Page");
  std::size_t reference = stream.find(
      "\x0d"
      "ActiveControl\x07\x05Memo1");
  std::size_t after = stream.find(
      "\x07"
      "Caption\x06\x14Korvalen Remote Help");
  ASSERT_NE(reference, std::string::npos);
  EXPECT_LT(before, reference);
  EXPECT_LT(reference, after);
  EXPECT_NE(after, std::string::npos);
}

TEST_F(FormTableTest, EachComponentIsInTheFieldOfItsName) {
  EXPECT_EQ(FForm.Memo1, FForm.FindComponent("Memo1"));
  EXPECT_EQ(FForm.Panel1, FForm.FindComponent("Panel1"));
  EXPECT_EQ(FForm.Image1, FForm.FindComponent("Image1"));
  EXPECT_EQ(FForm.Label1, FForm.FindComponent("Label1"));
  EXPECT_EQ(FForm.lbStatus, FForm.FindComponent("lbStatus"));
  EXPECT_EQ(FForm.editID, FForm.FindComponent("editID"));
  EXPECT_EQ(FForm.btnStartStop, FForm.FindComponent("btnStartStop"));
  EXPECT_EQ(FForm.cbLogging, FForm.FindComponent("cbLogging"));
  EXPECT_EQ(FForm.cbAutoRestart, FForm.FindComponent("cbAutoRestart"));
  EXPECT_EQ(FForm.Timer1, FForm.FindComponent("Timer1"));
  // Timer1 must be non-null, so its comparison above cannot pass with both sides null.
  EXPECT_NE(FForm.Timer1, nullptr);
  EXPECT_EQ(FForm.Last("ActiveControl")->Component, FForm.Memo1);
  // Reading binds, it never calls: OnCreate is the caller's next step.
  EXPECT_TRUE(FForm.Calls.empty());
}

// Reads size bytes starting at at as an unsigned little-endian number, taking the highest byte
// first and shifting: bytes 36 00 give 54.
std::uint32_t Le(const std::string& b, std::size_t at, int size) {
  std::uint32_t v = 0;
  for (int i = size - 1; i >= 0; --i) {
    v = (v << 8) | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(i)]);
  }
  return v;
}

std::uint32_t Be32(const std::string& b, std::size_t at) {
  // Big-endian 32-bit read, the byte order PNG uses: 00 00 00 0D gives 13.
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
  }
  return v;
}

TEST_F(FormTableTest, TheIconIsA32By32UncompressedBitmapOf24Bits) {
  const std::string& data = FForm.Last("Icon.Data")->Text;
  // The minimum is the 4-byte prefix plus the bitmap's 14-byte file header and 40-byte info
  // header.
  ASSERT_GE(data.size(), 4u + 54u);
  EXPECT_EQ(Le(data, 0, 4), data.size() - 4);
  std::string bmp = data.substr(4);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(Le(bmp, 2, 4), bmp.size());  // file size
  EXPECT_EQ(Le(bmp, 10, 4), 54u);        // pixels right after the two headers
  EXPECT_EQ(Le(bmp, 14, 4), 40u);        // BITMAPINFOHEADER
  EXPECT_EQ(Le(bmp, 18, 4), 32u);        // width
  EXPECT_EQ(Le(bmp, 22, 4), 32u);        // height, bottom-up
  EXPECT_EQ(Le(bmp, 26, 2), 1u);         // planes
  EXPECT_EQ(Le(bmp, 28, 2), 24u);        // bits per pixel
  EXPECT_EQ(Le(bmp, 30, 4), 0u);         // BI_RGB
  // 32 rows of 32 pixels at 3 bytes each. Rows of 96 bytes need no padding to a multiple of 4, so
  // the file is 54 + 3072 = 3126 bytes.
  EXPECT_EQ(bmp.size(), 54u + 32u * 32u * 3u);
  EXPECT_EQ(bmp, PictureFile("icon.bmp"));
}

TEST_F(FormTableTest, ThePictureIsA220By26TrueColourPngWithoutAlpha) {
  const std::string& data = FForm.Image1->Last("Picture.Data")->Text;
  const std::string graphic = "TPortableNetworkGraphic";
  // The minimum is the length byte, the class name, the 4-byte length, the 8-byte PNG signature
  // and the 25-byte IHDR chunk (4 length, 4 type, 13 data and 4 CRC bytes).
  ASSERT_GE(data.size(), 1 + graphic.size() + 4 + 8 + 25);
  EXPECT_EQ(static_cast<std::uint8_t>(data[0]), graphic.size());
  EXPECT_EQ(data.substr(1, graphic.size()), graphic);
  std::size_t at = 1 + graphic.size();
  // The length field counts only the PNG bytes that follow it.
  EXPECT_EQ(Le(data, at, 4), data.size() - at - 4);
  std::string png = data.substr(at + 4);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(Be32(png, 8), 13u);
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(Be32(png, 16), 220u);
  EXPECT_EQ(Be32(png, 20), 26u);
  EXPECT_EQ(png[24], 8);  // bit depth
  EXPECT_EQ(png[25], 2);  // colour type: RGB, no alpha
  EXPECT_EQ(png[26], 0);  // compression
  EXPECT_EQ(png[27], 0);  // filter
  EXPECT_EQ(png[28], 0);  // not interlaced
  // The file ends with IEND's 4-byte type and its 4-byte CRC, hence size - 8.
  EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
  EXPECT_EQ(png, PictureFile("logo.png"));
}

}  // namespace
