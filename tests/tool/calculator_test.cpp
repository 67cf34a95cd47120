// zolvek as a calculator, through the program: filter lines read one record a
// line (each kind of text read as written or refused with its record
// number, never answered for another point), the text, CSV and JSON
// answers, heights, the model's standard deviation, the deflection against
// differences of the program's own values, the command lines it refuses,
// and the same bytes on any thread count and block size.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "calculator/geodesy.h"
#include "support/child.h"
#include "support/expected.h"
#include "support/files.h"
#include "support/folder.h"
#include "support/gtx.h"

namespace {

namespace fs = std::filesystem;
using zolvek::test_support::Folder;
using zolvek::test_support::run_child;

// A grid of 560 x 160 values f(i, j), i along longitude.
template <typename F>
std::string grid_of(F f) {
  std::string text;
  char number[40];
  for (int j = 0; j < 160; ++j) {
    for (int i = 0; i < 560; ++i) {
      std::snprintf(number, sizeof number, "%.9f\n", f(i, j));
      text += number;
    }
  }
  return text;
}

struct Ran {
  int status;
  std::string out;
  std::string err;
};

// A folder with a grid of ones (every answer inside the window is 1).
class Calculator : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir_);
    write("ZOLVEK.dat", grid_of([](int, int) { return 1.0; }));
  }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  // The shell script in the folder, $Z standing for zolvek.
  Ran sh(const std::string& script) {
    const auto run =
        run_child({.argv = {"/bin/sh", "-c", std::string("Z=") + ZOLVEK_TOOL + "; " + script},
                   .folder = dir_,
                   .captures = root_.path()});
    return {run.status, run.out, run.err};
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  Folder root_{"zolvek-calculator"};
  fs::path dir_ = root_.path() / "run";
};

// A text answer: each field right-justified in 13 columns, two blanks apart.
std::string text_answer(std::vector<std::string> fields, const std::string& rest = "") {
  std::string line;
  for (const std::string& f : fields) {
    if (!line.empty()) line += "  ";
    line += std::string(f.size() < 13 ? 13 - f.size() : 0, ' ') + f;
  }
  return line + rest + "\n";
}

struct Reading {
  const char* line;
  const char* answer;  // "LAT LON" as the text format echoes them, or the refusal's words
};

// Each kind of text of a query line: read as written, or refused.
const Reading READINGS[] = {
    {"40.5 -5.25", "40.5 -5.25"},
    {"40.5\t-5.25", "40.5 -5.25"},
    {"40.5,-5.25", "40.5 -5.25"},
    {"40.5 ; -5.25", "40.5 -5.25"},
    {"+4.05E1 -525e-2\r", "40.5 -5.25"},
    {"\"40.5\",\"-5.25\"", "40.5 -5.25"},
    {"40d30'15\" -5d15'", "40.50416666666667 -5.25"},
    {"40°30′15″N 5°15′W", "40.50416666666667 -5.25"},
    {"40:30:15 -5:15", "40.50416666666667 -5.25"},
    {"5.25W 40.5N", "40.5 -5.25"},
    {"N40.5 5.25W", "40.5 -5.25"},
    {"41,2 1,5", "field 2 \"2 1\": blanks and commas both separate fields"},
    {"41,2;1,5", "\"41,2;1,5\": commas and semicolons both separate fields"},
    {"\"41,2\" 1", "field 1 \"\"41,2\"\": a decimal comma"},
    {"4d1 -5", "field 1 \"4d1\": a d or q exponent (write e), or minutes without their mark"},
    {"40d30 -5d15",
     "field 1 \"40d30\": a d or q exponent (write e), or minutes without their mark"},
    {"2.5Q-3 1", "field 1 \"2.5Q-3\": a d or q exponent (write e), or minutes without their mark"},
    {"Toledo 39.86 -4.02", "field 1 \"Toledo\": not a number"},
    {"FID 3", "field 1 \"FID\": not a number"},
    {"T 1", "field 1 \"T\": a logical value"},
    {".false. 1", "field 1 \".false.\": a logical value"},
    {"2*40.5", "no field 2: the line has 1 field"},
    {"2*40.5 1", "field 1 \"2*40.5\": a repeat count"},
    {"40.5 /", "field 2 \"/\": a slash"},
    {"40.5 -5.25/", "field 2 \"-5.25/\": a slash"},
    {"40.5,,-5.25", "field 2 \"\": an empty field where a number is needed"},
    {"40:60 1", "field 1 \"40:60\": minutes or seconds of 60 or more"},
    {"-5.25W 40", "field 1 \"-5.25W\": a sign and a hemisphere letter"},
    {"40N 41S", "field 2 \"41S\": two latitudes"},
    {"1e999 1", "field 1 \"1e999\": out of range"},
    {"nan 1", "field 1 \"nan\": not a number"},
};

// Every kind in one file, between comment and blank lines that the text
// format keeps: each answer stands beside its line with the point as read,
// each refusal names its own record, and the first refusal ends a run
// without -k there (59, or 64 for a number beyond the double range).
TEST_F(Calculator, EachKindOfTextReadOrRefusedByRecord) {
  std::string queries = "# lat lon\n";
  std::string expected = "# lat lon\n";
  for (std::size_t k = 0; k < std::size(READINGS); ++k) {
    const Reading& r = READINGS[k];
    const std::string record = std::to_string(k + 2);
    queries += std::string(r.line) + "\n";
    std::istringstream point(r.answer);
    std::string lat, lon;
    const bool read = std::string(r.answer).find(':') == std::string::npos;
    if (read) {
      point >> lat >> lon;
      expected += text_answer({lat, lon, "1"});
    } else {
      expected += "# record " + record + ": " + r.answer + "\n";
    }
  }
  queries += "\n40 3.975";  // a blank line, and a last line without LF
  expected += '\n';
  expected += text_answer({"40", "3.975", "1"});
  write("q.txt", queries);

  for (const char* threads : {"-t 1", "-t 3", "-t 15"}) {
    const Ran going =
        sh(std::string("ZOLVEK_BLOCK_BYTES=9 $Z ") + threads + " --format text -k -i q.txt -o -");
    EXPECT_EQ(going.status, 1) << threads;
    EXPECT_EQ(going.out, expected) << threads;
  }
  const Ran going = sh("$Z --format text -k -i q.txt -o -");
  std::istringstream warnings(going.err);
  std::string warning;
  std::size_t refused = 0;
  for (std::size_t k = 0; k < std::size(READINGS); ++k) {
    if (std::string(READINGS[k].answer).find(':') == std::string::npos) continue;
    ASSERT_TRUE(std::getline(warnings, warning));
    const bool range = std::string(READINGS[k].line).starts_with("1e999");
    EXPECT_EQ(warning, std::string("zolvek: warning (") +
                           (range ? "64): input conversion error" : "59): syntax error") +
                           ", unit 1, file " + path("q.txt") + ", record " + std::to_string(k + 2) +
                           ": " + READINGS[k].answer + "\r");
    ++refused;
  }
  EXPECT_GT(refused, 10u);

  // Without -k: the answers before the first refusal, then its failure.
  const Ran stopped = sh("$Z --format text -i q.txt -o -");
  const std::string first = "# record 13: ";
  EXPECT_EQ(stopped.status, 59);
  EXPECT_EQ(stopped.out, expected.substr(0, expected.find(first)));
  EXPECT_EQ(stopped.err, "zolvek: severe (59): syntax error, unit 1, file " + path("q.txt") +
                             ", record 13: field 2 \"2 1\": blanks and commas both separate "
                             "fields\r\n");
  write("r.txt", "41 0\n1e999 1\n");
  EXPECT_EQ(sh("$Z -i r.txt -o -").status, 64);
}

// The fixed record with -c and -k: the same points, a refused line
// answered with asterisks, comment and blank lines passed over.
TEST_F(Calculator, FixedRecordWithColumns) {
  write("q.txt", "P1;-5.25;40.5\r\n# c\n\nP2;x;41\r\nP3;0;41\n");
  const Ran ran = sh("$Z -c 3,2 -k -i q.txt -o -");
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out,
            "40.50000000    -5.25000000    1.000\r\n"
            "***********   ************   ******\r\n"
            "41.00000000     0.00000000    1.000\r\n");
  EXPECT_EQ(ran.err, "zolvek: warning (59): syntax error, unit 1, file " + path("q.txt") +
                         ", record 4: field 2 \"x\": not a number\r\n");
}

// The formats, the fields passed through, --header's names in CSV, a point
// outside the window without a value, and -d.
TEST_F(Calculator, FormatsAndFieldsPassedThrough) {
  write("q.txt", "name,lon,lat,note\nA,-5.25,40.5,\"roof, north\"\nB,0,30,x\n");
  struct Case {
    const char* options;
    std::string out;
  };
  const Case cases[] = {
      {"--format csv", "lat,lon,value,name,note\n40.5,-5.25,1,A,\"roof, north\"\n30,0,,B,x\n"},
      {"--format json -d 2",
       "{\"lat\":40.5,\"lon\":-5.25,\"value\":1.00,\"rest\":[\"A\",\"roof, north\"]}\n"
       "{\"lat\":30,\"lon\":0,\"value\":null,\"rest\":[\"B\",\"x\"]}\n"},
      {"--format text", text_answer({"40.5", "-5.25", "1"}, " A \"roof, north\"") +
                            text_answer({"30", "0", "NaN"}, " B x")},
  };
  for (const Case& c : cases) {
    const Ran ran = sh(std::string("$Z -c 3,2 --header ") + c.options + " -i q.txt -o -");
    EXPECT_EQ(ran.status, 0) << c.options;
    EXPECT_EQ(ran.out, c.out) << c.options;
    EXPECT_EQ(ran.err, "") << c.options;
  }
  // A first line that is no header is refused, not passed over unseen.
  write("n.txt", "-5.25,40.5\n");
  const Ran refused = sh("$Z -w --header --format csv -k -i n.txt -o -");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out,
            "lat,lon,value\n,,,\"record 1: \"\"-5.25,40.5\"\": not a header of column names\"\n");
  // An empty file: CSV's header row alone.
  EXPECT_EQ(sh(": > e.txt; $Z --format csv -i e.txt -o -").out, "lat,lon,value\n");
}

// The value in the calculator's formats is the answer record's: the same
// single-precision number (the wide record's nine decimals are its rounding).
TEST_F(Calculator, ValueIsTheAnswerRecordsValue) {
  write("ZOLVEK.dat", grid_of([](int i, int j) { return 50 + 3 * std::sin(i * 0.07) + 0.05 * j; }));
  write("q.txt", "40.5 -5.25\n41.2345 1.111\n43.9 -9.99\n");
  const Ran json = sh("$Z --format json -i q.txt -o -");
  const Ran wide = sh("$Z -d 9 -i q.txt -o -");
  std::istringstream values(json.out), records(wide.out);
  std::string object, record;
  int compared = 0;
  while (std::getline(values, object) && std::getline(records, record)) {
    const float from_json = std::strtof(object.c_str() + object.find("\"value\":") + 8, nullptr);
    const double from_record = std::strtod(record.c_str() + 29, nullptr);
    EXPECT_EQ(std::round(static_cast<double>(from_json) * 1e9) / 1e9, from_record) << object;
    ++compared;
  }
  EXPECT_EQ(compared, 3);
}

// Heights both ways, the standard deviation of the model alone and combined
// with the height's, and none where the model's spline dips below zero.
TEST_F(Calculator, HeightsAndSigma) {
  write("sigma.dat", grid_of([](int, int) { return 0.04; }));
  write("negative.dat", grid_of([](int i, int) { return i < 280 ? -0.01 : 0.04; }));
  write("q.txt", "40.5 -5.25 100 0.03\n30 0 100 0.03\n");
  struct Case {
    const char* options;
    std::string out;
  };
  const Case cases[] = {
      {"--height h2H -c 1,2,3",
       text_answer({"40.5", "-5.25", "1.000", "100.000", "99.000"}, " 0.03") +
           text_answer({"30", "0", "NaN", "100.000", "NaN"}, " 0.03")},
      {"--height H2h -c 1,2,3 --format csv",
       "lat,lon,value,h,H\n40.5,-5.25,1.000,101.000,100.000,0.03\n30,0,,,100.000,0.03\n"},
      {"--sigma sigma.dat --format json",
       "{\"lat\":40.5,\"lon\":-5.25,\"value\":1.000,\"sigma\":0.040,\"rest\":[\"100\",\"0.03\"]}\n"
       "{\"lat\":30,\"lon\":0,\"value\":null,\"sigma\":null,\"rest\":[\"100\",\"0.03\"]}\n"},
      {"--sigma sigma.dat --height h2H -c 1,2,3,4 --format json",
       "{\"lat\":40.5,\"lon\":-5.25,\"value\":1.000,\"h\":100.000,\"H\":99.000,\"sigma\":0.050}\n"
       "{\"lat\":30,\"lon\":0,\"value\":null,\"h\":100.000,\"H\":null,\"sigma\":null}\n"},
      {"--sigma negative.dat --format csv",
       "lat,lon,value,sigma\n40.5,-5.25,1.000,,100,0.03\n30,0,,,100,0.03\n"},
  };
  for (const Case& c : cases) {
    const Ran ran = sh(std::string("$Z -d 3 --format text ") + c.options + " -i q.txt -o -");
    EXPECT_EQ(ran.status, 0) << c.options << ran.err;
    EXPECT_EQ(ran.out, c.out) << c.options;
  }
  // A negative standard deviation of the height is refused by its record.
  write("n.txt", "40.5 -5.25 100 -0.03\n");
  const Ran negative =
      sh("$Z --sigma sigma.dat --height h2H -c 1,2,3,4 --format text -i n.txt -o -");
  EXPECT_EQ(negative.status, 59);
  EXPECT_NE(negative.err.find("record 1: field 4 \"-0.03\": a negative standard deviation"),
            std::string::npos);
}

// The program's deflection against central differences of its own values,
// at points whose differences stay inside one polynomial piece of the
// spline (0.005 degrees from a node, 0.001 to each side), on a grid whose
// values are small (their single-precision rounding far below the slopes).
TEST_F(Calculator, DeflectionAgainstDifferencesOfTheValues) {
  write("ZOLVEK.dat",
        grid_of([](int i, int j) { return 0.5 * std::sin(i * 0.07) + 0.3 * std::cos(j * 0.11); }));
  const double step = 0.02500000037252903, delta = 0.001;
  std::vector<std::pair<double, double>> points;
  for (int k = 0; k < 12; ++k)
    points.emplace_back(40.0 + (7 + 11 * k) * step + 0.005, -10.0 + (13 + 41 * k) * step + 0.005);
  std::string queries;
  char line[80];
  for (const auto& [lat, lon] : points) {
    for (const auto& [dlat, dlon] :
         {std::pair{0.0, 0.0}, {delta, 0.0}, {-delta, 0.0}, {0.0, delta}, {0.0, -delta}}) {
      std::snprintf(line, sizeof line, "%.17g %.17g\n", lat + dlat, lon + dlon);
      queries += line;
    }
  }
  write("q.txt", queries);
  const Ran ran = sh("$Z --deflection --format text -i q.txt -o -");
  ASSERT_EQ(ran.status, 0) << ran.err;
  std::istringstream out(ran.out);
  for (const auto& [lat, lon] : points) {
    double v[5], xi = 0, eta = 0, ignored = 0;
    for (int n = 0; n < 5; ++n) {
      double x = 0, e = 0;
      out >> ignored >> ignored >> v[n] >> x >> e;
      if (n == 0) xi = x, eta = e;
    }
    const zolvek::calculator::Deflection d = zolvek::calculator::deflection(
        lat, (v[1] - v[2]) / (2 * delta), (v[3] - v[4]) / (2 * delta));
    EXPECT_NEAR(xi, d.xi, 2e-3) << lat << " " << lon;
    EXPECT_NEAR(eta, d.eta, 2e-3) << lat << " " << lon;
    EXPECT_GT(std::abs(xi) + std::abs(eta), 0.1);  // slopes that the test can see
  }
  // The values with --deflection are those without it, bit for bit.
  const Ran with = sh("$Z --deflection --format json -i q.txt -o -");
  const Ran without = sh("$Z --format json -i q.txt -o -");
  EXPECT_EQ(std::regex_replace(with.out, std::regex(",\"xi\":[^,]*,\"eta\":[^}]*"), ""),
            without.out);
}

// Command lines refused before any file is touched.
TEST_F(Calculator, CombinationsRefused) {
  const char* const refused[][2] = {
      {"-c 2,1 -w", "-w is the short form of -c 2,1"},
      {"-c 1", "-c takes LAT,LON[,H[,SIGMA_H]]"},
      {"--columns 1,1", "--columns takes LAT,LON"},
      {"--format xml", "--format takes one of fixed, text, csv, json, not \"xml\""},
      {"--height up -c 1,2,3", "--height takes one of h2H, H2h"},
      {"--height h2H --format text", "--height needs the height's column"},
      {"-c 1,2,3 --format text", "a height column (-c LAT,LON,H) needs --height"},
      {"-c 1,2,3,4 --height h2H --format text", "a SIGMA_H column needs --sigma FILE"},
      {"--deflection", "the answer record holds the value alone"},
      {"--free-form --format text", "--free-form reads latitude and longitude"},
      {"--free-form -c 2,1", "--free-form reads latitude and longitude"},
  };
  for (const auto& [options, problem] : refused) {
    const Ran ran = sh(std::string("$Z ") + options + " -o out");
    EXPECT_EQ(ran.status, 2) << options;
    EXPECT_EQ(ran.err.substr(0, 8 + std::string(problem).size()), std::string("zolvek: ") + problem)
        << options << ": " << ran.err;
    EXPECT_FALSE(fs::exists(dir_ / "out")) << options;
  }
}

// A model with a hole: a point whose spline touches it has no value (NaN,
// asterisks in the record), with -k a warning naming its record in its
// place among the refusals' warnings, on any thread count; a hole is an
// answer, not a refusal: it does not set the status. Without -k no warning.
TEST_F(Calculator, PointsNearAHoleHaveNoValueAndAWarningWithKeepGoing) {
  // 12 columns by 10 rows from 40 N, 5 W, every 0.5 degree: a plane, and
  // a hole (GTX's no-data value) at 42.5 N, 2 W.
  std::vector<float> values;
  for (int row = 0; row < 10; ++row)
    for (int column = 0; column < 12; ++column)
      values.push_back(row == 5 && column == 6 ? -88.8888f : 10.0f + 0.1f * column + 0.2f * row);
  zolvek::test_support::write_gtx(dir_ / "holed.gtx", {40.0, -5.0, 0.5, 0.5, 10, 12}, values);
  write("q.txt", "40.25 -4.75 a\n42.5 -2 b\nx 1\n50 -2\n42.6,-1.9\r\n");
  write("holes.txt", "40.25 -4.75 a\n42.5 -2 b\n50 -2\n");
  auto hole = [&](const std::string& file, int record, const std::string& line) {
    return "zolvek: warning: no value: the model has a hole near this point, unit 1, file " +
           path(file) + ", record " + std::to_string(record) + ": \"" + line + "\"\r\n";
  };
  const std::string refused = "zolvek: warning (59): syntax error, unit 1, file " + path("q.txt") +
                              ", record 3: field 1 \"x\": not a number\r\n";

  const Ran text = sh("$Z -g holed.gtx --format text -k -i q.txt -o -");
  EXPECT_EQ(text.status, 1);  // the refused record's, not the holes'
  EXPECT_EQ(text.err, hole("q.txt", 2, "42.5 -2 b") + refused + hole("q.txt", 5, "42.6,-1.9"));
  std::istringstream lines(text.out);
  std::vector<std::string> value_of_line;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string lat, lon, value;
    fields >> lat >> lon >> value;
    value_of_line.push_back(value);
  }
  ASSERT_EQ(value_of_line.size(), 5u) << text.out;
  EXPECT_NEAR(std::stod(value_of_line[0]), 10.15, 1e-5);
  EXPECT_EQ(value_of_line[1], "NaN");
  EXPECT_EQ(value_of_line[3], "NaN");  // outside the window: no warning
  EXPECT_EQ(value_of_line[4], "NaN");

  const Ran only_holes = sh("$Z -g holed.gtx --format json -k -i holes.txt -o -");
  EXPECT_EQ(only_holes.status, 0);
  EXPECT_EQ(only_holes.err, hole("holes.txt", 2, "42.5 -2 b"));
  EXPECT_NE(only_holes.out.find("\"lat\":42.5,\"lon\":-2,\"value\":null"), std::string::npos);

  for (const char* format : {"fixed", "text", "csv", "json"}) {
    const std::string options =
        std::string("-g holed.gtx --format ") + format + " -i holes.txt -o -";
    const Ran quiet = sh("$Z " + options);
    EXPECT_EQ(quiet.status, 0) << format;
    EXPECT_EQ(quiet.err, "") << format;
    const Ran warned = sh("$Z -k " + options);
    EXPECT_EQ(warned.out, quiet.out) << format;
    EXPECT_EQ(warned.err, hole("holes.txt", 2, "42.5 -2 b")) << format;
    for (const char* setting : {"-t 1", "-t 3", "-t 15"}) {
      const Ran ran = sh(std::string("ZOLVEK_BLOCK_BYTES=6 $Z ") + setting + " -k " + options);
      EXPECT_EQ(ran.out, quiet.out) << format << " " << setting;
      EXPECT_EQ(ran.err, warned.err) << format << " " << setting;
    }
  }
  // In the answer record the value shows asterisks.
  const Ran fixed = sh("$Z -g holed.gtx -k -i holes.txt -o -");
  std::istringstream records(fixed.out);
  std::string first, second;
  std::getline(records, first);
  std::getline(records, second);
  EXPECT_EQ(first.find('*'), std::string::npos) << fixed.out;
  EXPECT_TRUE(second.ends_with("*\r")) << fixed.out;
}

// A write that fails (the file-size limit) ends the run with failure 38, the
// file holding what was handed over before, cut back to whole records: in
// the answer record, and in the text format with --lf, every record that
// fits under the limit; in the text format, whose LF lines are not the
// records' CR LF, the lines of the writes before the one that failed. On
// one thread the answers are copied into the output's buffer, on more they
// are written from the workers' blocks.
TEST_F(Calculator, WriteCutByTheFileSizeLimit) {
  std::string queries;
  for (int k = 0; k < 60000; ++k)
    queries +=
        std::to_string(40 + k % 400 * 0.01) + " " + std::to_string(-9 + k % 1300 * 0.01) + "\n";
  write("q.txt", queries);
  const std::filesystem::path out = path("out.txt");
  auto run = [&](const std::vector<std::string>& options, rlim_t limit) {
    std::vector<std::string> argv = {ZOLVEK_TOOL, "-i", "q.txt", "-o", "out.txt"};
    argv.insert(argv.end(), options.begin(), options.end());
    const auto ran =
        run_child({.argv = argv, .folder = dir_, .captures = root_.path(), .in_child = [limit] {
                     const rlimit at{limit, limit};
                     ::setrlimit(RLIMIT_FSIZE, &at);
                   }});
    return Ran{ran.status, zolvek::test_support::read_whole_file(out).value_or(""), ran.err};
  };
  const struct {
    std::vector<std::string> options;
    bool whole_records;  // cut to the last whole record under the limit
  } cases[] = {{{"--format", "fixed"}, true},
               {{"--format", "text", "--lf"}, true},
               {{"--format", "text"}, false},
               {{"--format", "text", "--deflection", "--lf"}, true}};
  for (const auto& c : cases) {
    for (const char* threads : {"1", "3", "15"}) {
      std::vector<std::string> options = c.options;
      options.insert(options.end(), {"-t", threads});
      const std::string full = run(options, RLIM_INFINITY).out;
      ASSERT_GT(full.size(), 2'000'000u);
      for (const rlim_t limit : {50'000ul, 1'500'000ul}) {
        const std::string where = options.back() + " threads, limit " + std::to_string(limit);
        const Ran cut = run(options, limit);
        EXPECT_EQ(cut.status, 38) << where;
        EXPECT_EQ(cut.err, zolvek::test_support::failure_record(38, "error during write", 2, out))
            << where;
        EXPECT_LE(cut.out.size(), limit) << where;
        EXPECT_TRUE(full.starts_with(cut.out)) << where;
        EXPECT_TRUE(cut.out.empty() || cut.out.back() == '\n') << where;
        if (c.whole_records) {
          EXPECT_EQ(cut.out.size(), full.rfind('\n', limit - 1) + 1) << where;
        }
      }
    }
  }
}

// Lines of every kind (answered, refused, kept, CR LF, angles, fields passed
// through, lines longer than a block) give the same answers, warnings and
// status in every format on 1, 2, 3 and 15 threads and blocks of a few bytes,
// from a file and from a pipe, with -k and without.
TEST_F(Calculator, SameBytesOnAnyThreadCount) {
  write("ZOLVEK.dat", grid_of([](int i, int j) { return 50 + 3 * std::sin(i * 0.07) + 0.05 * j; }));
  write("sigma.dat", grid_of([](int i, int j) { return 0.02 + 0.01 * std::cos(i * 0.3 + j); }));
  const char* const PIECES[] = {
      "40.5 -5.25 100 0.03\n",
      "41.2,-3.5,12,0.01\r\n",
      "4x 1 2 3\n",
      "# note\n",
      "\n",
      "40d30'15\"N 5d15'W 7 0.1 tail\n",
      "43.9;3.9;1;0\n",
      "40.7 z 1 1\n",
      "  #\r\n",
      "39 1 5 0.2\n",
      "42.1 -7.7 8 0.05 a b c d e f g h i j k l m n o p q r s t u v\n",
      "41 0\r40 1 2 3\n",
      "40.5 -5.25 100\n",
  };
  std::string queries;
  std::uint64_t state = 11;
  for (int k = 0; k < 2000; ++k) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    queries += PIECES[(state >> 33) % std::size(PIECES)];
  }
  write("q.txt", queries);
  const char* const FORMATS[] = {
      "", "--format text --deflection --sigma sigma.dat --height h2H -c 1,2,3,4",
      "--format csv -d 4 --deflection", "--format json --sigma sigma.dat"};
  for (const char* format : FORMATS) {
    for (const char* keep : {"-k", ""}) {
      Ran first{-1, "", ""};
      for (const char* setting : {"$Z -t 1", "ZOLVEK_BLOCK_BYTES=5 $Z -t 2",
                                  "ZOLVEK_BLOCK_BYTES=7 $Z -t 3", "ZOLVEK_BLOCK_BYTES=64 $Z -t 15",
                                  "$Z -t 15", "cat q.txt | ZOLVEK_BLOCK_BYTES=64 $Z -t 3"}) {
        const std::string where = std::string(setting) + " " + format + " " + keep;
        const bool piped = std::string_view(setting).starts_with("cat");
        Ran ran = sh(where + (piped ? " -i - -o -" : " -i q.txt -o -"));
        // The warnings name standard input by its path.
        for (std::size_t at; piped && (at = ran.err.find("/dev/stdin")) != std::string::npos;)
          ran.err.replace(at, 10, path("q.txt"));
        if (first.status == -1) {
          first = ran;
          EXPECT_EQ(ran.status, *keep ? 1 : 59) << where;
          if (*keep) {
            EXPECT_GT(ran.out.size(), 20000u) << where;
          }
          continue;
        }
        EXPECT_EQ(ran.status, first.status) << where;
        EXPECT_EQ(ran.out, first.out) << where;
        EXPECT_EQ(ran.err, first.err) << where;
      }
    }
  }
}

}  // namespace
