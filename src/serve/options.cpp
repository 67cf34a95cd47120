/*
 * Turns argv into the settings of a server, or into a text to print. parse_command_line walks the
 * given options in their order through take, which writes limits and the address straight into the
 * settings and passes models to a Reading. Reading carries the orders and geometry forward, so an
 * option's place before or after a -g matters for those two, while --sigma is held back and
 * matched by name after the walk. A bad value goes to usage_error, which does not return, so the
 * code after a check may take the value as good.
 */
#include "serve/options.h"

#include <algorithm>
#include <string>
#include <variant>

#include "cli/arguments.h"
#include "cli/options.h"
#include "cli/threads.h"
#include "loading/raster.h"
#include "usage.h"

namespace zolvek::serve {
namespace {

using cli::option_index;
using usage::COMMAND;
using usage::OPTIONS;

// Positions in OPTIONS, worked out at compile time so that take can use them as case labels.
constexpr std::size_t MODEL = option_index(OPTIONS, "model");
constexpr std::size_t SIGMA = option_index(OPTIONS, "sigma");
constexpr std::size_t ORDERS = option_index(OPTIONS, "orders");
constexpr std::size_t GEOMETRY = option_index(OPTIONS, "geometry");
constexpr std::size_t LISTEN = option_index(OPTIONS, "listen");
constexpr std::size_t THREADS = option_index(OPTIONS, "threads");
constexpr std::size_t QUEUE = option_index(OPTIONS, "queue");
constexpr std::size_t MAX_POINTS = option_index(OPTIONS, "max-points");
constexpr std::size_t MAX_BODY = option_index(OPTIONS, "max-body");
constexpr std::size_t MAX_CONNECTIONS = option_index(OPTIONS, "max-connections");
constexpr std::size_t TIMEOUT = option_index(OPTIONS, "timeout");
constexpr std::size_t HELP = option_index(OPTIONS, "help");
constexpr std::size_t VERSION = option_index(OPTIONS, "version");

// The usage message in named_file spells this number out, so the two change together.
constexpr std::size_t MOST_NAME = 64;

[[noreturn]] void usage_error(const std::string& problem) {
  cli::usage_error(COMMAND, problem);
}

std::string quoted(std::string_view text) {
  std::string shown;
  shown.reserve(text.size() + 2);
  return shown.append(1, '"').append(text).append(1, '"');
}

// A whole number option from `low` to `high`, or the usage error naming it.
std::size_t whole(const cli::Arguments::Given& given, std::size_t low, std::size_t high) {
  const std::size_t n = cli::whole_number(given.operand, low, high);
  if (n == 0) {
    usage_error(given.spelling + " takes a whole number from " + std::to_string(low) + " to " +
                std::to_string(high) + ", not " + quoted(given.operand));
  }
  return n;
}

struct NamedFile {
  std::string name;
  std::string file;
};

// Splits at the first '=', so a file name may hold more of them: "a=b=c" is the model a in the
// file b=c. An empty file ("a=") is refused, which lets an empty ModelFile::sigma stand for no
// sigma at all.
NamedFile named_file(const cli::Arguments::Given& given) {
  const std::string_view text = given.operand;
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals + 1 == text.size() ||
      !is_model_name(text.substr(0, equals))) {
    usage_error(given.spelling +
                " takes NAME=FILE, NAME of letters, digits, '.', '_' or '-' (at most 64), not " +
                quoted(text));
  }
  return {std::string(text.substr(0, equals)), std::string(text.substr(equals + 1))};
}

// The value of an option that a loading parser takes (the one the other
// programs use), or the usage error with its message.
template <typename Parse>
auto parsed(const cli::Arguments::Given& given, Parse parse) {
  // The parser returns a variant with its result first and a message as std::string otherwise;
  // std::get<0> is reached only when there is no message.
  auto value = parse(given.operand);
  if (const auto* message = std::get_if<std::string>(&value)) {
    usage_error(given.spelling + ": " + *message);
  }
  return std::get<0>(std::move(value));
}

// The model of the -g or --sigma option `given`, and the orders and the
// geometry that the options before it gave.
struct Reading {
  Settings& settings;
  // The orders and geometry in force at this point of the command line. Each -g copies them, so a
  // later --orders changes only the models after it.
  loading::Source next;  // the file left empty

  void model(const cli::Arguments::Given& given) {
    NamedFile named = named_file(given);
    const auto same = [&](const ModelFile& m) { return m.name == named.name; };
    if (std::ranges::any_of(settings.models, same)) {
      usage_error("the model name " + quoted(named.name) + " is given twice");
    }
    // A copy, not a move: the next -g starts from the same orders and geometry unless an option
    // changes them.
    loading::Source source = next;
    source.file = std::move(named.file);
    settings.models.push_back({std::move(named.name), std::move(source), {}});
  }

  // Only remembered here, since the -g it names may come later. The pointer is into the parsed
  // arguments, which must outlive attach_sigmas.
  void sigma(const cli::Arguments::Given& given) { sigmas.push_back(&given); }

  // Each --sigma to its model, wherever the -g stands.
  void attach_sigmas() {
    for (const cli::Arguments::Given* given : sigmas) {
      NamedFile named = named_file(*given);
      const auto same = [&](const ModelFile& m) { return m.name == named.name; };
      const auto model = std::ranges::find_if(settings.models, same);
      if (model == settings.models.end()) {
        usage_error(given->spelling + " " + quoted(given->operand) + ": no -g gives the model " +
                    quoted(named.name));
      }
      // A file name from named_file is never empty, so a non-empty sigma means an earlier --sigma
      // took this model.
      if (!model->sigma.empty()) {
        usage_error("the model " + quoted(named.name) + " is given " + given->spelling + " twice");
      }
      model->sigma = std::move(named.file);
    }
  }

  std::vector<const cli::Arguments::Given*> sigmas = {};
};

// ADDR:PORT, the address an IPv4 one or an IPv6 one in brackets; the
// address's form itself is checked when the server binds it.
void take_listen(Settings& settings, const cli::Arguments::Given& given) {
  const std::string_view text = given.operand;
  // The last colon, because an IPv6 address has its own: "[::1]:8080" gives "[::1]" and "8080",
  // and the brackets then come off to leave "::1".
  const std::size_t colon = text.rfind(':');
  std::string_view address = colon == std::string_view::npos ? "" : text.substr(0, colon);
  const std::string_view port = colon == std::string_view::npos ? "" : text.substr(colon + 1);
  if (address.size() > 2 && address.front() == '[' && address.back() == ']') {
    address = address.substr(1, address.size() - 2);
  } else if (address.find(':') != std::string_view::npos) {
    // An address with colons but no brackets is emptied so that the check below refuses it: in
    // "::1:8080" the port could as well be part of the address.
    address = {};
  }
  // cli::whole_number gives 0 for "0" as for any bad text: port 0 is spelt out.
  const std::size_t number = port == "0" ? 0 : cli::whole_number(port, 1, 65535);
  if (address.empty() || (number == 0 && port != "0")) {
    usage_error(given.spelling + " takes ADDR:PORT (an IPv4 address or an IPv6 one in [], a " +
                "port from 0 to 65535), not " + quoted(text));
  }
  settings.address = address;
  settings.port = static_cast<unsigned short>(number);
}

// Applies one option to the settings. A repeated limit or --listen overwrites the earlier one; a
// repeated model name is an error.
void take(Reading& reading, const cli::Arguments::Given& given) {
  Settings& settings = reading.settings;
  Limits& limits = settings.limits;
  switch (given.index) {
    case MODEL:
      return reading.model(given);
    case SIGMA:
      return reading.sigma(given);
    case ORDERS:
      reading.next.orders = parsed(given, loading::parse_orders);
      return;
    case GEOMETRY:
      reading.next.geometry = parsed(given, loading::parse_geometry);
      return;
    case LISTEN:
      return take_listen(settings, given);
    case THREADS:
      limits.threads = static_cast<int>(whole(given, 1, cli::MOST_THREADS));
      return;
    case QUEUE:
      // 0 is a queue too: a request past the busy workers gets 503 at once.
      limits.queue = given.operand == "0" ? 0 : whole(given, 1, MOST_QUEUED);
      return;
    case MAX_POINTS:
      limits.max_points = whole(given, 1, MOST_POINTS);
      return;
    case MAX_BODY:
      limits.max_body = whole(given, 1, MOST_BODY);
      return;
    case MAX_CONNECTIONS:
      limits.max_connections = whole(given, 1, MOST_CONNECTIONS);
      return;
    case TIMEOUT:
      limits.timeout = std::chrono::seconds(whole(given, 1, MOST_SECONDS));
      return;
    default:  // -h, --help and --version, which go alone
      usage_error(quoted(given.spelling) + " goes alone");
  }
}

}  // namespace

// Letters are compared as ASCII ranges, so the locale has no say. The empty name needs its own
// test because all_of is true for no characters, and '=' is not allowed, which keeps the split in
// named_file unambiguous.
bool is_model_name(std::string_view name) {
  const auto allowed = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
  };
  return !name.empty() && name.size() <= MOST_NAME && std::ranges::all_of(name, allowed);
}

CommandLine parse_command_line(int argc, char** argv) {
  const cli::Arguments arguments = cli::parse_arguments(COMMAND, OPTIONS, argc, argv);
  // Both counts matter: with anything beside it, --help or --version falls through to take, which
  // refuses it.
  const bool alone = argc == 2 && arguments.given.size() == 1;
  if (alone && arguments.has(HELP)) return {.print = usage::HELP, .settings = {}};
  if (alone && arguments.has(VERSION)) return {.print = cli::version_line(), .settings = {}};
  CommandLine line;
  // Without --threads, the rule of every program (ZOLVEK_THREADS, else the cores).
  if (!arguments.has(THREADS)) line.settings.limits.threads = cli::thread_count();
  // Reading refers to line.settings, so `line` stays in place until the sigmas are attached.
  Reading reading{line.settings, {}};
  for (const auto& given : arguments.given) take(reading, given);
  // Must follow the whole walk, when every model is in the list, and run while `arguments` still
  // lives.
  reading.attach_sigmas();
  if (!arguments.operands.empty()) {
    usage_error("unexpected operand " + quoted(arguments.operands.front()));
  }
  if (line.settings.models.empty()) usage_error("no model given: -g NAME=FILE");
  return line;
}

}  // namespace zolvek::serve
