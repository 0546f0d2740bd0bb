/*
 * Checks three things the stream reader depends on: finding classes by name, the program-wide list
 * of named resources, and InitResourceComponent, which finds the entry stored under a root's class
 * name and reads it into that root. Each test registers or adds what it needs itself, so the tests
 * do not depend on the order they run in.
 */
#include <gtest/gtest.h>

#include <string>

#include "ClassRegistry.h"
#include "FormResource.h"
#include "RecordingClasses.h"
#include "ResourceList.h"
#include "StreamBuilder.h"

namespace {

TEST(ClassRegistry, FindsByNameIgnoringCaseAndRefusesASecondClassUnderATakenName) {
  RegisterRecordingClasses();
  const TClassInfo* memo = FindClass("TMemo");
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(FindClass("tmemo"), memo);
  EXPECT_EQ(FindClass("TMemo2"), nullptr);
  EXPECT_NO_THROW(RegisterClass(*memo));  // the same class again: nothing happens
  // Same name as TMemo in other letter case; because lookup ignores case, this counts as a second
  // class under a taken name and must be refused, leaving TMemo registered.
  static const TClassInfo impostor{"TMEMO", nullptr, {}, {}, {}, {}};
  try {
    RegisterClass(impostor);
    ADD_FAILURE() << "no error";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "A class named \"TMEMO\" is already registered");
  }
  EXPECT_EQ(FindClass("TMemo"), memo);
}

TEST(ResourceList, JoinsThePiecesInOrderKeepingNulBytes) {
  TLResourceList list;
  using namespace std::string_view_literals;
  // The pieces include an empty one and NUL bytes; joined they give "TPF0\0\0x", seven bytes,
  // which shows that the value is not cut at a NUL.
  list.Add("TForm7", "FORMDATA", {"TP"sv, ""sv, "F0\0"sv, "\0x"sv});
  // A second entry whose name differs only in case: Find returns the earlier one, as the Name and
  // Value checks below show.
  list.Add("tform7", "FORMDATA", {"second"sv});
  list.Add("Other", "XPM", {"a"sv});
  ASSERT_EQ(list.Count(), 3);
  const TLResource* found = list.Find("TFORM7");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Name, "TForm7");
  EXPECT_EQ(found->ValueType, "FORMDATA");
  EXPECT_EQ(found->Value, std::string("TPF0\0\0x", 7));
  // Given a value type, Find matches that type too, and ignores its case as well.
  EXPECT_EQ(list.Find("Other", "FORMDATA"), nullptr);
  EXPECT_NE(list.Find("Other", "xpm"), nullptr);
  EXPECT_EQ(list.Find("Nothing"), nullptr);
}

TEST(ResourceList, IsOneListForTheWholeProgram) {
  EXPECT_EQ(&LazarusResources(), &LazarusResources());
}

TEST(InitResourceComponent, ReadsTheEntryRegisteredUnderTheClassName) {
  RegisterRecordingClasses();
  static const TClassInfo rootInfo = TTestForm::MakeFormInfo("TResourceTestForm");
  TStreamBuilder s;
  s.Signature().Begin("TResourceTestForm", "Form9").Prop("Caption").Str("Nine").End();
  s.Begin("TMemo", "Memo1").End().End().End();
  std::string_view bytes = s.Bytes();
  // Splits the stream at offsets 3 and 13, so the form is read only if the three pieces are joined
  // back into one stream.
  LazarusResources().Add("TResourceTestForm", "FORMDATA",
                         {bytes.substr(0, 3), bytes.substr(3, 10), bytes.substr(13)});

  TTestForm form(rootInfo);
  EXPECT_TRUE(InitResourceComponent(form));
  EXPECT_EQ(form.Name(), "Form9");
  EXPECT_EQ(Render(*form.Last("Caption")), "'Nine'");
  EXPECT_NE(form.Memo1, nullptr);
}

TEST(InitResourceComponent, ReturnsFalseAndChangesNothingWithoutAnEntry) {
  static const TClassInfo rootInfo = TTestForm::MakeFormInfo("TFormWithoutResource");
  // An entry under the class name but of another type than FORMDATA does not count, so the form
  // keeps its name and gets no components.
  LazarusResources().Add("TFormWithoutResource", "XPM", {"TPF0"});
  TTestForm form(rootInfo);
  form.SetName("Kept");
  EXPECT_FALSE(InitResourceComponent(form));
  EXPECT_EQ(form.Name(), "Kept");
  EXPECT_EQ(form.ComponentCount(), 0);
}

}  // namespace
