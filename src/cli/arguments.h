// Command-line options in the usual form, one parser for every program that
// takes options. Each program's table comes from its usage source
// (man/<program>.usage), as its --help text and manual page do.
//
//   -g FILE, -gFILE, --grid FILE, --grid=FILE   an option with an operand
//   -wk                                         flags given together
//   --                                          ends the options
//   -                                           an operand (standard input or output)
//
// A long name may be abbreviated to any prefix that no other long name of
// the table shares (--thr for --threads; a whole name always stands for
// itself, --lf beside --lon-first); an ambiguous one is a usage error that
// names the candidates. An option given twice takes the last operand.
// Anything that does not fit ends the run before any file is touched: one
// line "<command>: <problem>; see <command> --help" on standard error and
// exit status 2.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zolvek::cli {

struct Option {
  char short_name;             // '\0' for a long name only
  std::string_view long_name;  // without the leading --
  std::string_view operand;    // the operand's name in the help, empty for a flag
};

// The position of the option `long_name` in `options`; a name that the table
// lacks does not compile.
template <std::size_t N>
consteval std::size_t option_index(const Option (&options)[N], std::string_view long_name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (options[i].long_name == long_name) return i;
  }
  throw "no such option in the usage table";
}

// What the command line gave: the options in their order and the operands.
struct Arguments {
  struct Given {
    std::size_t index;     // in the option table
    std::string spelling;  // the short or the whole long name, as the user chose: "-t", "--threads"
    std::string_view operand;
  };
  std::vector<Given> given;
  std::vector<std::string_view> operands;

  // The last occurrence of the option at `index` of the table, or nullptr.
  const Given* last(std::size_t index) const;
  bool has(std::size_t index) const { return last(index) != nullptr; }
};

// Whether `given` (a long name without the leading --, not empty) is
// `long_name` or the start of it.
bool abbreviates(std::string_view given, std::string_view long_name);

// The options and operands of argv[1..argc-1]; a problem ends the run as
// the header says.
Arguments parse_arguments(std::string_view command, std::span<const Option> options, int argc,
                          char** argv);

// Ends the run with "<command>: <problem>; see <command> --help" and status 2.
[[noreturn]] void usage_error(std::string_view command, std::string_view problem);

}  // namespace zolvek::cli
