// The command line of zolvek-serve: the models to load, where to listen and
// the limits, or a usage error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "loading/loading.h"
#include "serve/limits.h"

namespace zolvek::serve {

// A model as -g NAME=FILE names it: its file with the --orders and
// --geometry given before it, and the file of --sigma NAME=FILE, fitted
// with the same orders and geometry.
struct ModelFile {
  std::string name;
  loading::Source source;
  std::string sigma;  // empty for none
};

struct Settings {
  std::vector<ModelFile> models;
  std::string address = "127.0.0.1";
  unsigned short port = 8080;
  Limits limits;
};

// What the command line asks for: a text to print and nothing else (the help
// or the version line), or a server with its settings.
struct CommandLine {
  std::string_view print;  // empty for a server
  Settings settings;
};

// The command line of argv[1..] (the options of man/zolvek-serve.usage). A
// usage error ("zolvek-serve: <problem>; see zolvek-serve --help", status 2)
// ends the run for an unknown option, a malformed value, a model name given
// twice, a --sigma for no model or given twice for one, no model, an
// operand, or -h, --help or --version among other arguments.
CommandLine parse_command_line(int argc, char** argv);

// Whether `name` may name a model: 1 to 64 letters, digits, '.', '_' or '-'.
bool is_model_name(std::string_view name);

}  // namespace zolvek::serve
