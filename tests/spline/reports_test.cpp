/*
 * Checks how numbers become report text, how a report is laid out in lines, and when it reaches
 * standard output. A message's text passes through fill, which puts the field values in, and then
 * report_lines, which breaks it into records; the field and layout tests call these steps
 * directly. The timing tests drive a Reports object inside capture, which collects standard output
 * and turns the end of the run into a status, so the test process goes on. Marker records between
 * the calls pin the order: terminal reports come out at the raise, a fatal one at the giving up,
 * warnings at the finish.
 */
#include "spline/reports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "spline/messages.h"
#include "spline/report_capture.h"

namespace zolvek::spline {
namespace {

using test_support::capture;
using Lines = std::vector<std::string>;

TEST(ReportFields, NumbersReadBackExactly) {
  EXPECT_EQ(integer_field(-17), "-17");
  // A whole number keeps ".0" in plain notation, while the exponent form below has no added point:
  // 1e300 gives "1e+300".
  EXPECT_EQ(double_field(2.0), "2.0");
  EXPECT_EQ(double_field(-10.0), "-10.0");
  EXPECT_EQ(double_field(3.975000208243816), "3.975000208243816");
  EXPECT_EQ(double_field(2.220446049250313e-14), "2.220446049250313e-14");
  EXPECT_EQ(double_field(1e300), "1e+300");
  EXPECT_EQ(double_field(std::nan("")), "NaN");
  EXPECT_EQ(double_field(-HUGE_VAL), "-Infinity");
  // The argument is a double but the digits only have to identify its single precision value, so
  // 3.975000208243816 shortens to 3.9750001.
  EXPECT_EQ(single_field(3.975000208243816), "3.9750001");
  EXPECT_EQ(single_field(43.97500005923309), "43.975");
  EXPECT_EQ(single_field(HUGE_VAL), "Infinity");
}

TEST(ReportFields, FillReplacesEveryPlaceholder) {
  EXPECT_EQ(fill("%(L1)KNOT(%(I1)) through %(L1)KNOT(%(I2)) = %(D1).",
                 {{"L1", "Y"}, {"I1", "3"}, {"I2", "7"}, {"D1", "0.5"}}),
            "YKNOT(3) through YKNOT(7) = 0.5.");
  // A placeholder without a matching field stays in the text as it is.
  EXPECT_EQ(fill("no %(Q9) value", {}), "no %(Q9) value");
}

// A short text stays on the first line; a long one breaks at blanks within
// the line's room; a word longer than a line is cut.
TEST(ReportLayout, TextsBreakAtBlanksWithinTheLineRoom) {
  struct Case {
    Severity severity;
    int code;
    const char* routine;
    std::string text;
    Lines lines;
  };
  const std::string word(70, 'A');
  // The first line has 59 columns after its 19-column severity part. In the second case " 1 from
  // DBS2VL.  " takes 17, "The point X = " 14, the number 19 and " does not" 9, which fills the 59
  // exactly, so "satisfy" starts the next line. In the third case the 70-letter word does not fit
  // after "See"; it moves to a line of its own and is cut there into 64 and 6 letters.
  const Case cases[] = {
      {Severity::WARNING,
       2,
       "DBS2VL",
       "Short text.",
       {"", " *** WARNING  ERROR 2 from DBS2VL.  Short text."}},
      {Severity::WARNING,
       1,
       "DBS2VL",
       fill(messages::VL_X_RANGE.text, {{"D1", "-10.000000000000002"}}),
       {"", " *** WARNING  ERROR 1 from DBS2VL.  The point X = -10.000000000000002 does not",
        " ***          satisfy XKNOT(KXORD) .LE. X .LE. XKNOT(NXCOEF+1).  The value",
        " ***          zero is returned in this case."}},
      {Severity::FATAL,
       13,
       "DBS2IN",
       "See " + word,
       {"", " *** FATAL    ERROR 13 from DBS2IN.  See", " ***          " + word.substr(0, 64),
        " ***          " + word.substr(64)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(report_lines(c.severity, c.code, c.routine, c.text), c.lines) << c.text;
  }
}

TEST(ReportLayout, EveryTextOfTheTablesKeepsTheLimits) {
  // Every text of the tables with wide placeholder values keeps the limits.
  const std::initializer_list<Field> wide{{"I1", "-2147483648"},
                                          {"I2", "-2147483648"},
                                          {"I3", "-2147483648"},
                                          {"I4", "-2147483648"},
                                          {"D1", "-1.2345678901234567e-300"},
                                          {"D2", "-1.2345678901234567e-300"},
                                          {"R1", "-1.2345678e-38"},
                                          {"R2", "-1.2345678e-38"},
                                          {"R3", "-1.2345678e-38"},
                                          {"L1", "X"},
                                          {"L2", "KXORD"}};
  using namespace messages;
  for (const Message* m : {&NAK_COUNT, &NAK_STORAGE, &NAK_DUPLICATE, &IN_X_COUNT, &IN_STORAGE,
                           &IN_MULTIPLICITY, &IN_INTERIOR_DATUM, &IN_LAST_DATUM, &IN_FIRST_DATUM,
                           &IN_REFINEMENT, &VL_X_COUNT, &VL_Y_RANGE}) {
    const std::string text = fill(m->text, wide);
    const Lines lines = report_lines(m->severity, m->code, m->routine, text);
    // The blank record, the first line and at least one continuation, so that the loop below has
    // something to check.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "");
    EXPECT_LE(lines[1].size(), 19u + 59u) << lines[1];
    // Dropping the 19 columns of " *** ", the severity and "ERROR" leaves the text from the blank
    // before the code on.
    std::string joined = lines[1].substr(19);
    for (std::size_t i = 2; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].substr(0, 14), " ***          ");
      EXPECT_LE(lines[i].size(), 14u + 64u) << lines[i];
      EXPECT_NE(lines[i][14], ' ');
      EXPECT_NE(lines[i].back(), ' ');
      // One blank stands in for each break; the second argument skips the 14-column prefix.
      joined.append(" ").append(lines[i], 14);
    }
    // Nothing is lost but the blanks at the breaks.
    std::string expected(" ");
    expected.append(std::to_string(m->code))
        .append(" from ")
        .append(m->routine)
        .append(".  ")
        .append(text);
    // A break may fall on the two blanks after the routine's period, where the joined text has
    // just one. Runs of blanks are therefore reduced to one on both sides before comparing.
    auto squeeze = [](std::string s) {
      s.erase(std::unique(s.begin(), s.end(), [](char a, char b) { return a == ' ' && b == ' '; }),
              s.end());
      return s;
    };
    EXPECT_EQ(squeeze(joined), squeeze(expected));
  }
}

// Names a routine other than the one the Reports object is made for, which gives the traceback an
// inner row.
constexpr Message INNER_TERMINAL{Severity::TERMINAL, 9, "DB22XX", "Inner."};
constexpr Message OWN_TERMINAL{Severity::TERMINAL, 8, "DBSXX", "Own."};
constexpr Message FIRST_FATAL{Severity::FATAL, 6, "DBSXX", "First fatal."};
constexpr Message SECOND_FATAL{Severity::FATAL, 7, "DBSXX", "Second fatal."};
// The placeholder lets two reports of the same message be told apart by their order.
constexpr Message WARNING{Severity::WARNING, 1, "DBSXX", "Warning %(I1)."};

// A record written on unit 6 between two steps shows when a report came out.
void mark() {
  records::output(records::STDOUT_UNIT).write_record("mark");
}

// The report of DBSXX itself comes without a traceback; the one from DB22XX adds one, where only
// the DB22XX row carries an error and the callers show zeros. Both marks appear, so raise returns
// even for a terminal report, and end_if_terminal is what ends the run with status 1.
TEST(ReportTiming, TerminalIsPrintedAtOnceAndTheRunEndsAfterTheTests) {
  auto captured = capture([&] {
    Reports reports("DBSXX");
    reports.raise(OWN_TERMINAL);
    mark();
    reports.raise(INNER_TERMINAL);
    mark();
    reports.end_if_terminal();
    ADD_FAILURE() << "the run went on";
  });
  EXPECT_EQ(captured.status, 1);
  EXPECT_EQ(captured.lines, (Lines{"", " *** TERMINAL ERROR 8 from DBSXX.  Own.", "mark", "",
                                   " *** TERMINAL ERROR 9 from DB22XX.  Inner.",
                                   "     Here is a traceback of subprogram calls in reverse order:",
                                   "     Routine name      Error type  Error code",
                                   "     ------------      ----------  ----------",
                                   "     DB22XX                     5           9",
                                   "     DBSXX                      0           0",
                                   "     USER                       0           0", "mark"}));
}

// The second raise replaces the pending report, so code 6 never appears. The mark precedes code 7
// because neither raise nor end_if_terminal prints a fatal report.
TEST(ReportTiming, OnlyTheLastFatalIsPrintedWhenTheOperationGivesUp) {
  auto captured = capture([&] {
    Reports reports("DBSXX");
    reports.raise(FIRST_FATAL);
    reports.raise(SECOND_FATAL);
    reports.end_if_terminal();  // a FATAL report lets the tests go on
    mark();
    reports.give_up_if_failed();
    ADD_FAILURE() << "the run went on";
  });
  EXPECT_EQ(captured.status, 1);
  EXPECT_EQ(captured.lines,
            (Lines{"mark", "", " *** FATAL    ERROR 7 from DBSXX.  Second fatal."}));
}

TEST(ReportTiming, WarningsArePrintedInOrderWhenTheOperationReturns) {
  auto captured = capture([&] {
    Reports reports("DBSXX");
    reports.raise(WARNING, {{"I1", "1"}});
    reports.raise(WARNING, {{"I1", "2"}});
    // Warnings are no failure: this call returns and prints nothing, and both reports wait for
    // finish.
    reports.give_up_if_failed();
    mark();
    reports.finish();
    mark();
  });
  EXPECT_FALSE(captured.status.has_value());
  EXPECT_EQ(captured.lines, (Lines{"mark", "", " *** WARNING  ERROR 1 from DBSXX.  Warning 1.", "",
                                   " *** WARNING  ERROR 1 from DBSXX.  Warning 2.", "mark"}));
}

}  // namespace
}  // namespace zolvek::spline
