// The GDAL readers live in a plug-in, zolvek-models-gdal.so, opened the first
// time a file needs them: GDAL and the hundred libraries it brings would
// otherwise be loaded, and their symbols bound, at the start of every
// program (40 ms, against 3 ms for a whole run on a text grid).
//
// The plug-in and its host are built together: the plug-in's entry names
// the build it belongs to, and a plug-in of another build is refused. No
// exception crosses between them: a refusal comes back as its reason and
// message.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "models/models.h"

namespace zolvek::models::detail {

struct GdalResult {
  Raster raster;
  std::optional<ModelError::Reason> refusal;
  std::string message;  // the refusal's text after the file's name
  bool out_of_memory = false;
};

using GdalRead = void (*)(const std::filesystem::path& path, Kind kind, const ReadOptions& options,
                          GdalResult& result) noexcept;

struct GdalPlugin {
  const char* build;  // ZOLVEK_PLUGIN_BUILD of the plug-in's build
  GdalRead read;
};

// The plug-in's one exported symbol: extern "C" const GdalPlugin* zolvek_gdal_plugin().
inline constexpr char GDAL_PLUGIN_ENTRY[] = "zolvek_gdal_plugin";
inline constexpr char GDAL_PLUGIN_FILE[] = "zolvek-models-gdal.so";

}  // namespace zolvek::models::detail
