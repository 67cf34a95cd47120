// The plug-in's entry: the GDAL readers behind one C symbol, their refusals
// and a lack of memory handed back as values.
#include <new>
#include <string_view>

#include "models/gdal_plugin.h"
#include "models/kinds.h"

namespace zolvek::models::detail {
namespace {

void read(const std::filesystem::path& path, Kind kind, const ReadOptions& options,
          GdalResult& result) noexcept {
  try {
    result.raster = read_with_gdal(path, kind, options);
  } catch (const ModelError& error) {
    // what() is "PATH: message"; the host puts its own path back in front.
    const std::string_view what = error.what();
    const std::size_t prefix = path.string().size() + 2;
    result.refusal = error.reason();
    result.message = std::string(what.size() >= prefix ? what.substr(prefix) : what);
  } catch (const std::bad_alloc&) {
    result.out_of_memory = true;
  } catch (const std::exception& error) {
    result.refusal = ModelError::Reason::not_a_grid;
    result.message = std::string("not read: ") + error.what();
  }
}

constexpr GdalPlugin PLUGIN{ZOLVEK_PLUGIN_BUILD, &read};

}  // namespace
}  // namespace zolvek::models::detail

extern "C" __attribute__((visibility("default"))) const zolvek::models::detail::GdalPlugin*
zolvek_gdal_plugin() {
  return &zolvek::models::detail::PLUGIN;
}
