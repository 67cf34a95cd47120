// zolvek-serve -g NAME=FILE... [options]: the models' surfaces answered over
// HTTP (serve/api.h), safe on a network (serve/limits.h).
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cli/options.h"
#include "grid/grid.h"
#include "records/io/failure.h"
#include "serve/api.h"
#include "serve/options.h"
#include "serve/picture.h"
#include "serve/server.h"
#include "serve/site.h"
#include "usage.h"
#include "zolvek/zolvek.h"

namespace {

using namespace zolvek;

// The model's surface, or the end of the run with the tool's own failure
// line and status for a grid file, before anything listens.
Surface load_or_fail(const std::string& file) {
  try {
    return Surface::load(file);
  } catch (const GridError& e) {
    if (e.number() != 0) records::fail(e.number(), grid::GRID_UNIT, e.file());
    records::stop_run(std::string(records::PROGRAM_TAG) + ": " + e.what(),
                      records::failure_status(records::message::READ_ERROR));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const auto [print, settings] = serve::parse_command_line(argc, argv);
  if (!print.empty()) return cli::print(usage::COMMAND, print);
  std::vector<serve::Model> models;
  for (const auto& [name, file] : settings.models) {
    models.push_back({name, std::filesystem::path(file).filename().string(), load_or_fail(file)});
  }
  const serve::Pictures pictures(models);
  const serve::Api api(std::move(models), settings.limits.max_points);
  return serve::serve(serve::Site(api, pictures), {settings.address, settings.port},
                      settings.limits);
}
