// zolvek-serve -g NAME=FILE... [options]: the models' surfaces answered over
// HTTP (serve/api.h), safe on a network (serve/limits.h).
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cli/options.h"
#include "loading/loading.h"
#include "records/io/context.h"
#include "serve/api.h"
#include "serve/options.h"
#include "serve/picture.h"
#include "serve/server.h"
#include "serve/site.h"
#include "usage.h"

namespace {

using namespace zolvek;

// The surface of a source, loaded as zolvek loads its -g file: a file that
// cannot be read or fitted ends the run with the tool's failure line and
// status, before anything listens.
serve::ModelSurface surface_of(const loading::Source& source) {
  return serve::ModelSurface(loading::load(source).model);
}

serve::Model model_of(const serve::ModelFile& file) {
  serve::Model model{file.name, std::filesystem::path(file.source.file).filename().string(),
                     surface_of(file.source), std::nullopt};
  if (!file.sigma.empty()) {
    loading::Source sigma = file.source;
    sigma.file = file.sigma;
    model.sigma = surface_of(sigma);
  }
  return model;
}

}  // namespace

int main(int argc, char** argv) {
  records::Context context;  // the loads' units and failures
  const records::Bound bound(context);
  const auto [print, settings] = serve::parse_command_line(argc, argv);
  if (!print.empty()) return cli::print(usage::COMMAND, print);
  std::vector<serve::Model> models;
  for (const serve::ModelFile& file : settings.models) models.push_back(model_of(file));
  const serve::Pictures pictures(models);
  const serve::Api api(std::move(models), settings.limits.max_points);
  return serve::serve(serve::Site(api, pictures), {settings.address, settings.port},
                      settings.limits);
}
