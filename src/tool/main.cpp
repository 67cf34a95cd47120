// The zolvek executable: the command line (man/zolvek.usage), the query
// run, then every unit closed; exit status 0, or 1 when --keep-going passed
// over a query that could not be read.
#include <string>
#include <string_view>
#include <variant>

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
  const std::string_view reads[] = {run.model.file, file_of(run.input, "/dev/stdin")};
  const std::string_view writes[] = {file_of(run.output, "/dev/stdout")};
  cli::refuse_same_files(COMMAND, reads, writes);
  const int status = tool::MAIN(run);
  records::close_all();
  return status;
}
