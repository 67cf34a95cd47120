/*
 * Sorts the words of a command line into options, with their operands, and plain operands.
 * parse_arguments walks argv once and hands each option word to a Parser, which looks it up in the
 * program's table and appends it to the Arguments being built. The take functions tell the loop
 * whether they used up the following word, so that it is skipped. A problem goes through
 * usage_error and ends the run, so the caller gets no partial result.
 */
#include "cli/arguments.h"

#include <string>

#include "records/io/failure.h"

namespace zolvek::cli {
namespace {

// The options of one command line, taken one argument at a time.
class Parser {
 public:
  Parser(std::string_view command, std::span<const Option> options, Arguments& result)
      : command_(command), options_(options), result_(result) {}

  // "--name", "--name=OPERAND" or "--name" OPERAND; returns whether `next` was taken.
  bool take_long(std::string_view argument, const char* next) {
    // Only the first '=' divides name from operand: "--grid=a=b" gives "--grid" and "a=b". Without
    // one, substr(0, npos) keeps the whole argument as the spelling.
    const std::size_t equals = argument.find('=');
    const std::string_view spelling = argument.substr(0, equals);
    const std::size_t index = find_long(spelling.substr(2));
    const Option& option = options_[index];
    if (option.operand.empty()) {
      if (equals != std::string_view::npos)
        fail("option " + std::string(spelling) + " takes no operand");
      add(index, spelling, {});
      return false;
    }
    if (equals != std::string_view::npos) {
      add(index, spelling, argument.substr(equals + 1));
      return false;
    }
    add(index, spelling, operand_of(spelling, option, next));
    return true;
  }

  // "-x", "-xy" (flags together), "-xOPERAND" or "-x" OPERAND; returns
  // whether `next` was taken.
  bool take_short(std::string_view argument, const char* next) {
    // Flags are added until a letter that takes an operand ends the walk: with w a flag and g
    // taking one, "-wgFILE" adds w, then g with "FILE", while "-wg" takes its operand from `next`.
    for (std::size_t at = 1; at < argument.size(); ++at) {
      const std::string spelling = {'-', argument[at]};
      const std::size_t index = find_short(argument[at]);
      const Option& option = options_[index];
      if (option.operand.empty()) {
        add(index, spelling, {});
      } else if (at + 1 < argument.size()) {
        add(index, spelling, argument.substr(at + 1));
        return false;
      } else {
        add(index, spelling, operand_of(spelling, option, next));
        return true;
      }
    }
    return false;
  }

 private:
  // The option of that long name or letter; an unknown one is a usage error.
  std::size_t find_long(std::string_view name) const {
    for (std::size_t i = 0; i < options_.size(); ++i) {
      if (options_[i].long_name == name) return i;
    }
    fail("unknown option \"--" + std::string(name) + "\"");
  }
  std::size_t find_short(char letter) const {
    for (std::size_t i = 0; i < options_.size(); ++i) {
      // An option without a letter holds '\0', which no character of a C string argument can
      // equal.
      if (options_[i].short_name == letter) return i;
    }
    fail("unknown option \"" + std::string{'-', letter} + "\"");
  }
  std::string_view operand_of(std::string_view spelling, const Option& option,
                              const char* next) const {
    // A null `next` means the argument was the last one. Otherwise the word is taken whatever it
    // looks like, even "--" or one starting with '-'.
    if (next == nullptr) {
      fail("option " + std::string(spelling) + " needs an operand " + std::string(option.operand));
    }
    return next;
  }
  void add(std::size_t index, std::string_view spelling, std::string_view operand) {
    // The spelling is copied because take_short passes a local string; the operand stays a view of
    // the argv text, which must outlive the result.
    result_.given.push_back({index, std::string(spelling), operand});
  }
  [[noreturn]] void fail(const std::string& problem) const { usage_error(command_, problem); }

  std::string_view command_;
  std::span<const Option> options_;
  Arguments& result_;
};

}  // namespace

const Arguments::Given* Arguments::last(std::size_t index) const {
  // Searching from the back makes the last occurrence win. The pointer refers into `given` and is
  // lost when that vector grows.
  for (auto g = given.rbegin(); g != given.rend(); ++g) {
    if (g->index == index) return &*g;
  }
  return nullptr;
}

Arguments parse_arguments(std::string_view command, std::span<const Option> options, int argc,
                          char** argv) {
  Arguments result;
  Parser parser(command, options, result);
  bool options_ended = false;
  for (int a = 1; a < argc; ++a) {
    const std::string_view argument = argv[a];
    const char* next = a + 1 < argc ? argv[a + 1] : nullptr;
    bool took_next = false;
    // The size test comes before argument[1] is read, and options_ended comes first so that a
    // second "--" is an operand.
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      result.operands.push_back(argument);  // "-" included: standard input or output
    } else if (argument == "--") {
      options_ended = true;
    } else if (argument[1] == '-') {
      took_next = parser.take_long(argument, next);
    } else {
      took_next = parser.take_short(argument, next);
    }
    if (took_next) ++a;
  }
  return result;
}

void usage_error(std::string_view command, std::string_view problem) {
  std::string line(command);
  line += ": ";
  line += problem;
  line += "; see ";
  line += command;
  line += " --help";
  records::stop_run(line, records::USAGE_STATUS);
}

}  // namespace zolvek::cli
