/*
 * Checks SplitCommandLine against a table of lines and their expected argument lists, with one
 * test instance per row, named by its Name. By these cases, space, line feed and backspace
 * separate arguments, and runs of them or separators at the edges give nothing, while tab,
 * carriage return and other bytes are ordinary. A matching single or double quote pair protects
 * separators, and is removed only when it encloses the whole argument: "\"a\"\"b\"" gives a""b.
 * Quotes inside an argument stay. An unmatched quote runs to the end and is kept. Empty quoted
 * arguments are dropped.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TSplitCase {
  const char* Name;
  std::string Line;
  std::vector<std::string> Arguments;
};

// Makes gtest print a failing case as its name rather than as raw bytes.
void PrintTo(const TSplitCase& c, std::ostream* os) {
  *os << c.Name;
}

class CommandLineSplit : public testing::TestWithParam<TSplitCase> {};

TEST_P(CommandLineSplit, GivesTheArguments) {
  EXPECT_EQ(SplitCommandLine(GetParam().Line), GetParam().Arguments);
}

using namespace std::string_literals;

// The last lambda turns each row's Name into the test name, so names must be unique and valid as
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineSplit,
    testing::Values(TSplitCase{"Blanks", "a b c", {"a", "b", "c"}},
                    TSplitCase{"RunsOfBlanksAndEdges", "   a    b   ", {"a", "b"}},
                    TSplitCase{"LineFeedSeparates", "a\nb\n\nc", {"a", "b", "c"}},
                    TSplitCase{"BackspaceSeparates", "a\bb", {"a", "b"}},
                    TSplitCase{"MixedSeparatorRun", "a \n\b b", {"a", "b"}},
                    TSplitCase{"TabIsOrdinary", "a\tb c", {"a\tb", "c"}},
                    TSplitCase{"CarriageReturnIsOrdinary", "a\rb\r", {"a\rb\r"}},
                    TSplitCase{
                        "OtherControlBytesOrdinary", "a\x01\x7f\xff b"s, {"a\x01\x7f\xff"s, "b"}},
                    TSplitCase{"DoubleQuotedBlanks", "\"a b\" c", {"a b", "c"}},
                    TSplitCase{"SingleQuotedBlanks", "'a b' c", {"a b", "c"}},
                    TSplitCase{"QuotedLineFeedAndBackspace", "\"a\nb\bc\"", {"a\nb\bc"}},
                    TSplitCase{"OtherQuoteInsideDouble", "\"it's here\"", {"it's here"}},
                    TSplitCase{"OtherQuoteInsideSingle", "'say \"hi\"'", {"say \"hi\""}},
                    TSplitCase{"QuotesInsideArgumentKept", "-x=\"a b\"", {"-x=\"a b\""}},
                    TSplitCase{"QuoteOpensMidArgument", "x\"a b\"y z", {"x\"a b\"y", "z"}},
                    TSplitCase{"UnequalEnclosingQuotesKept", "\"a b' c", {"\"a b' c"}},
                    TSplitCase{"TwoQuotedStretchesOneArgument", "\"a b\"'c d'", {"\"a b\"'c d'"}},
                    TSplitCase{"OnlyEnclosingPairRemoved", "\"a\"\"b\"", {"a\"\"b"}},
                    TSplitCase{"UnterminatedQuoteRunsToEnd", "a \"b c", {"a", "\"b c"}},
                    TSplitCase{"LoneQuoteKept", "'", {"'"}},
                    TSplitCase{"EmptyQuotedArgumentsDropped", "\"\" a ''", {"a"}},
                    TSplitCase{"EmptyLine", "", {}}, TSplitCase{"OnlySeparators", " \n\b ", {}},
                    TSplitCase{"QuotedProgramPathWithBlanks",
                               "\"/opt/my app/run\" -a 1",
                               {"/opt/my app/run", "-a", "1"}}),
    [](const testing::TestParamInfo<TSplitCase>& param) { return std::string(param.param.Name); });

}  // namespace
