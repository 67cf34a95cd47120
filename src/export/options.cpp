/*
 * Turns argv into settings in one pass from left to right and ends the run at the first problem.
 * Each word is sorted into operand, flag or valued option; a table maps the spellings of valued
 * options to one enumerator, and a single function checks and stores the value. A repeated option
 * overwrites the earlier value. Whether an EPSG code fits is asked of the caller's function, which
 * keeps GDAL out of the parsing.
 */
#include "export/options.h"

#include <charconv>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "records/failure.h"

namespace zolvek::export_grid {
namespace {

// A minus sign is accepted but a plus sign or a leading space is not, so callers test the range
// themselves: "-3" comes back as -3. A number too large for int gives nothing.
std::optional<int> whole_number(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc{} || stop != end) return std::nullopt;
  return value;
}

std::optional<GridKind> kind_named(std::string_view description) {
  for (const GridKind& kind : {GEOID_UNDULATION, VERTICAL_OFFSET}) {
    if (kind.description == description) return kind;
  }
  return std::nullopt;
}

std::string quoted(std::string_view text) {
  std::string shown;
  shown.reserve(text.size() + 2);
  return shown.append(1, '"').append(text).append(1, '"');
}

// The options that take a value, in both spellings "--name VALUE" and "--name=VALUE".
enum class Option { GRID, SUBDIVIDE, DESCRIPTION, COPYRIGHT, CRS };

struct OptionName {
  std::string_view name;
  Option option;
};

constexpr OptionName VALUED[] = {{"-g", Option::GRID},
                                 {"--grid", Option::GRID},
                                 {"--subdivide", Option::SUBDIVIDE},
                                 {"--description", Option::DESCRIPTION},
                                 {"--copyright", Option::COPYRIGHT},
                                 {"--crs", Option::CRS}};

// The checks rely on usage_error never returning: the optionals are dereferenced straight after
// them.
void take(Settings& settings, Option option, std::string_view name, std::string_view value,
          bool (*geographic_2d)(int)) {
  switch (option) {
    case Option::GRID:
      if (value.empty()) usage_error("the grid file name is empty");
      settings.grid = value;
      return;
    case Option::SUBDIVIDE: {
      const auto n = whole_number(value);
      if (!n || *n < 1 || *n > MAX_SUBDIVIDE) {
        usage_error(std::string(name) + " takes a whole number from 1 to " +
                    std::to_string(MAX_SUBDIVIDE) + ", not " + quoted(value));
      }
      settings.subdivide = *n;
      return;
    }
    case Option::DESCRIPTION: {
      const auto kind = kind_named(value);
      if (!kind) {
        usage_error(std::string(name) + " takes " + quoted(GEOID_UNDULATION.description) + " or " +
                    quoted(VERTICAL_OFFSET.description) + ", not " + quoted(value));
      }
      settings.kind = *kind;
      return;
    }
    case Option::COPYRIGHT:
      settings.copyright = value;
      return;
    case Option::CRS: {
      constexpr std::string_view PREFIX = "EPSG:";
      const auto code =
          value.starts_with(PREFIX) ? whole_number(value.substr(PREFIX.size())) : std::nullopt;
      // The prefix is case-sensitive, so "epsg:4326" has no code. The order matters: the lookup
      // runs only for a positive number.
      if (!code || *code <= 0 || !geographic_2d(*code)) {
        usage_error(std::string(name) + " takes EPSG:n, the code of a geographic 2D CRS, not " +
                    quoted(value));
      }
      settings.crs_epsg = *code;
      return;
    }
  }
}

}  // namespace

void usage_error(std::string_view problem) {
  records::stop_run(std::string(COMMAND) + ": " + std::string(problem) +
                        "; usage: " + std::string(COMMAND) + " " + std::string(SYNOPSIS),
                    records::USAGE_STATUS);
}

Settings parse_settings(int argc, char** argv, bool (*geographic_2d)(int code)) {
  Settings settings;
  std::vector<std::string_view> operands;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    // A lone "-" is an operand, and after "--" so is every word, which allows an output name that
    // begins with a dash.
    if (options_end || word == "-" || !word.starts_with("-")) {
      operands.push_back(word);
      continue;
    }
    if (word == "--") {
      options_end = true;
      continue;
    }
    // main answers these words when they stand alone, so here they come with other arguments.
    if (word == "-h" || word == "--help" || word == "--version") {
      usage_error(quoted(word) + " goes alone");
    }
    if (word == "--verbose" || word == "-v") {
      settings.verbose = true;
      continue;
    }
    bool known = false;
    for (const auto& [name, option] : VALUED) {
      // The exact match comes first, so in the "=" test a word that starts with the name is longer
      // than it and the index stays inside the word. The short form has no "=" spelling: "-g=x"
      // ends as an unknown option.
      if (word == name) {
        if (i + 1 == argc) usage_error(std::string(name) + " needs a value");
        // The next word is taken whatever it looks like: "--grid --verbose" names a file
        // "--verbose". The increment keeps the loop from reading it again.
        take(settings, option, name, argv[++i], geographic_2d);
      } else if (name.starts_with("--") && word.starts_with(name) && word[name.size()] == '=') {
        take(settings, option, name, word.substr(name.size() + 1), geographic_2d);
      } else {
        continue;
      }
      known = true;
      break;
    }
    if (!known) usage_error("unknown option " + quoted(word));
  }
  // Operands are counted after the pass, so the output name may stand before, between or after the
  // options.
  if (operands.size() != 1) {
    usage_error(operands.empty()
                    ? "no OUTPUT.tif given"
                    : std::to_string(operands.size()) + " output files given, one expected");
  }
  settings.output = operands.front();
  return settings;
}

}  // namespace zolvek::export_grid
