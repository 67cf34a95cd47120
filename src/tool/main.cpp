// The zolvek executable: the command line (man/zolvek.usage), the query
// run, then every unit closed; exit status 0, or 1 when --keep-going passed
// over a query that could not be read.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "calculator/reading.h"
#include "cli/arguments.h"
#include "cli/distinct_files.h"
#include "cli/options.h"
#include "cli/threads.h"
#include "loading/loading.h"
#include "loading/raster.h"
#include "records/io/context.h"
#include "records/io/failure.h"
#include "records/io/units.h"
#include "tool/tool.h"
#include "usage.h"

namespace {

using namespace zolvek;
using cli::option_index;
using usage::COMMAND;
using usage::OPTIONS;

constexpr std::size_t GRID = option_index(OPTIONS, "grid");
constexpr std::size_t GEOMETRY = option_index(OPTIONS, "geometry");
constexpr std::size_t BAND = option_index(OPTIONS, "band");
constexpr std::size_t ORDERS = option_index(OPTIONS, "orders");
constexpr std::size_t DECIMALS = option_index(OPTIONS, "decimals");
constexpr std::size_t INPUT = option_index(OPTIONS, "input");
constexpr std::size_t OUTPUT = option_index(OPTIONS, "output");
constexpr std::size_t THREADS = option_index(OPTIONS, "threads");
constexpr std::size_t LON_FIRST = option_index(OPTIONS, "lon-first");
constexpr std::size_t LF = option_index(OPTIONS, "lf");
constexpr std::size_t KEEP_GOING = option_index(OPTIONS, "keep-going");
constexpr std::size_t COLUMNS = option_index(OPTIONS, "columns");
constexpr std::size_t HEADER = option_index(OPTIONS, "header");
constexpr std::size_t FORMAT = option_index(OPTIONS, "format");
constexpr std::size_t HEIGHT = option_index(OPTIONS, "height");
constexpr std::size_t DEFLECTION = option_index(OPTIONS, "deflection");
constexpr std::size_t SIGMA = option_index(OPTIONS, "sigma");
constexpr std::size_t FREE_FORM = option_index(OPTIONS, "free-form");
constexpr std::size_t HELP = option_index(OPTIONS, "help");
constexpr std::size_t VERSION = option_index(OPTIONS, "version");

// The file name of a FILE option: any name but an empty one.
void take_file(const cli::Arguments& arguments, std::size_t option, std::string& name) {
  const auto* given = arguments.last(option);
  if (given == nullptr) return;
  if (given->operand.empty()) {
    cli::usage_error(COMMAND, "option " + given->spelling + " needs a file name, not \"\"");
  }
  name = given->operand;
}

// The value of an option that a parser takes, or the end of the run with the
// parser's message.
template <typename Parse>
auto parsed(const cli::Arguments::Given& given, Parse parse) {
  auto value = parse(given.operand);
  using Value = std::variant_alternative_t<0, decltype(value)>;
  if (const auto* message = std::get_if<std::string>(&value)) {
    cli::usage_error(COMMAND, given.spelling + ": " + *message);
  }
  return std::get<Value>(value);
}

// The grid file and how its model is made: --grid, --geometry, --band,
// --orders.
void take_model(const cli::Arguments& arguments, loading::Source& model) {
  take_file(arguments, GRID, model.file);
  if (const auto* given = arguments.last(GEOMETRY)) {
    model.geometry = parsed(*given, loading::parse_geometry);
  }
  if (const auto* given = arguments.last(BAND)) {
    model.band = static_cast<int>(cli::whole_number(given->operand, 1, 1 << 20));
    if (model.band == 0) {
      cli::usage_error(COMMAND, given->spelling + " must be a whole number from 1");
    }
  }
  if (const auto* given = arguments.last(ORDERS)) {
    model.orders = parsed(*given, loading::parse_orders);
  }
}

// The operand of an option that names one of a few words, as its index.
template <std::size_t N>
std::size_t one_of(const cli::Arguments::Given& given, const std::string_view (&words)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (given.operand == words[i]) return i;
  }
  std::string known;
  for (std::size_t i = 0; i < N; ++i)
    known += std::string(i == 0 ? "" : ", ") + std::string(words[i]);
  cli::usage_error(COMMAND, given.spelling + " takes one of " + known + ", not \"" +
                                std::string(given.operand) + "\"");
}

void refuse_unless(bool fine, std::string_view problem) {
  if (!fine) cli::usage_error(COMMAND, problem);
}

// How a filter's lines are read and answered: -c, -w, --header, --format,
// --height, --deflection, --sigma, and --free-form, which takes none of the
// others but -w.
void take_calculation(const cli::Arguments& arguments, tool::Run& run) {
  tool::Calculation& calc = run.calculation;
  if (const auto* given = arguments.last(COLUMNS)) {
    refuse_unless(!arguments.has(LON_FIRST), "-w is the short form of -c 2,1: give one of them");
    const std::optional<calculator::Columns> columns = calculator::parse_columns(given->operand);
    if (!columns) {
      cli::usage_error(
          COMMAND, given->spelling + " takes LAT,LON[,H[,SIGMA_H]], distinct field numbers from 1");
    }
    calc.columns = *columns;
  } else if (arguments.has(LON_FIRST)) {
    calc.columns = calculator::swapped_columns();
  }
  calc.header = arguments.has(HEADER);
  if (const auto* given = arguments.last(FORMAT)) {
    static constexpr std::string_view FORMATS[] = {"fixed", "text", "csv", "json"};
    calc.format = static_cast<tool::Format>(one_of(*given, FORMATS));
  }
  if (const auto* given = arguments.last(HEIGHT)) {
    static constexpr std::string_view CHANGES[] = {"h2H", "H2h"};
    calc.height = static_cast<tool::HeightChange>(one_of(*given, CHANGES) + 1);
  }
  calc.deflection = arguments.has(DEFLECTION);
  take_file(arguments, SIGMA, calc.sigma_file);
  run.free_form = arguments.has(FREE_FORM);

  const bool heights = calc.height != tool::HeightChange::none;
  const bool more = heights || calc.deflection || !calc.sigma_file.empty();
  refuse_unless(!run.free_form || (!arguments.has(COLUMNS) && !calc.header &&
                                   calc.format == tool::Format::fixed && !more),
                "--free-form reads latitude and longitude into the answer record alone: it takes "
                "no -c, --header, --format, --height, --deflection or --sigma");
  refuse_unless(heights == (calc.columns.h > 0),
                heights ? "--height needs the height's column: -c LAT,LON,H"
                        : "a height column (-c LAT,LON,H) needs --height h2H or H2h");
  refuse_unless(calc.columns.sigma_h == 0 || !calc.sigma_file.empty(),
                "a SIGMA_H column needs --sigma FILE, the model's own standard deviation");
  refuse_unless(!more || calc.format != tool::Format::fixed,
                "the answer record holds the value alone: --height, --deflection and --sigma "
                "need --format text, csv or json");
}

// The run that the options describe; a bad one ends the run before any file
// is touched.
tool::Run run_of(const cli::Arguments& arguments) {
  if (!arguments.operands.empty()) {
    cli::usage_error(COMMAND,
                     "unexpected argument \"" + std::string(arguments.operands.front()) + "\"");
  }
  tool::Run run;
  run.as_filter = !arguments.given.empty();
  take_model(arguments, run.model);
  take_file(arguments, INPUT, run.input);
  take_file(arguments, OUTPUT, run.output);
  if (const auto* given = arguments.last(THREADS)) {
    run.threads = static_cast<int>(cli::whole_number(given->operand, 1, cli::MOST_THREADS));
    if (run.threads == 0) {
      cli::usage_error(COMMAND, given->spelling + " must be a whole number from 1 to " +
                                    std::to_string(cli::MOST_THREADS));
    }
  }
  run.lon_first = arguments.has(LON_FIRST);
  if (arguments.has(LF)) run.record_end = "\n";
  run.keep_going = arguments.has(KEEP_GOING);
  if (const auto* given = arguments.last(DECIMALS)) {
    namespace wide = records::wide_answers;
    // One digit: whole_number's 0 stands for a text that is no number.
    const std::string_view text = given->operand;
    if (text.size() != 1 || text[0] < '0' + wide::FEWEST_DECIMALS ||
        text[0] > '0' + wide::MOST_DECIMALS) {
      cli::usage_error(COMMAND, given->spelling + " must be a whole number from " +
                                    std::to_string(wide::FEWEST_DECIMALS) + " to " +
                                    std::to_string(wide::MOST_DECIMALS));
    }
    run.decimals = text[0] - '0';
  }
  take_calculation(arguments, run);
  // Queries of Input.dat keep its reading rules whatever else is given (-g
  // ZOLVEK.dat answers as the run without arguments does); those of -i, and
  // any line that the calculator's options read, are read strictly.
  const bool calculator = arguments.has(COLUMNS) || arguments.has(HEADER) ||
                          arguments.has(FORMAT) || arguments.has(HEIGHT) ||
                          arguments.has(DEFLECTION) || arguments.has(SIGMA);
  if (!arguments.has(INPUT) && !calculator) run.free_form = true;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  records::Context context;  // this run's units, its end and its reports
  const records::Bound bound(context);
  const cli::Arguments arguments = cli::parse_arguments(COMMAND, OPTIONS, argc, argv);
  if (arguments.has(HELP)) return cli::print(COMMAND, usage::HELP);
  if (arguments.has(VERSION)) return cli::print(COMMAND, cli::version_line());
  const tool::Run run = run_of(arguments);
  // "-" stands for the standard streams, which may be redirected to a file.
  auto file_of = [](const std::string& name, std::string_view stream) {
    return name == "-" ? stream : std::string_view(name);
  };
  const std::string_view reads[] = {run.model.file, file_of(run.input, "/dev/stdin"),
                                    run.calculation.sigma_file.empty()
                                        ? std::string_view(run.model.file)
                                        : std::string_view(run.calculation.sigma_file)};
  const std::string_view writes[] = {file_of(run.output, "/dev/stdout")};
  cli::refuse_same_files(COMMAND, reads, writes);
  const int status = tool::MAIN(run);
  records::close_all();
  return status;
}
