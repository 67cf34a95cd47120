// The host's side of the GDAL plug-in: found beside the build that made the
// program, or in the installed library folder; opened once, on the first
// file that needs it.
#include "models/gdal_plugin.h"

#include <dlfcn.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <utility>

#include "models/kinds.h"

namespace zolvek::models::detail {
namespace {

// The file holding this code: the program, or the shared object it was
// linked into.
std::filesystem::path host_file() {
  Dl_info info{};
  std::error_code error;
  if (::dladdr(reinterpret_cast<void*>(&host_file), &info) != 0 && info.dli_fname != nullptr &&
      *info.dli_fname != '\0') {
    std::filesystem::path found = std::filesystem::canonical(info.dli_fname, error);
    if (!error) return found;
  }
  std::filesystem::path found = std::filesystem::canonical("/proc/self/exe", error);
  return error ? std::filesystem::path() : found;
}

bool is_within(const std::filesystem::path& file, const std::filesystem::path& folder) {
  const auto [end, ignored] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
  return end == folder.end();
}

// A program of the build tree takes the build tree's plug-in. An installed
// one takes the plug-in of its own prefix (the programs' folder's sibling
// library folder), and, failing that, the one of the prefix it was built
// for, as does a program of the user's that links the library. No place is
// ever taken from the environment.
std::filesystem::path plugin_file() {
  const std::filesystem::path host = host_file();
  if (is_within(host, ZOLVEK_BUILD_TREE)) return ZOLVEK_PLUGIN_BUILT;
  const std::filesystem::path beside = host.parent_path() / ZOLVEK_PLUGIN_FROM_PROGRAMS;
  std::error_code error;
  if (!host.empty() && std::filesystem::is_regular_file(beside, error)) return beside;
  return ZOLVEK_PLUGIN_INSTALLED;
}

struct Loaded {
  const GdalPlugin* plugin = nullptr;
  std::string failure;  // why there is none
};

Loaded open_plugin() {
  const std::filesystem::path file = plugin_file();
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    return {nullptr,
            "it cannot be opened (" + std::string(why != nullptr ? why : file.string()) + ")"};
  }
  using Entry = const GdalPlugin* (*)();
  const auto entry = reinterpret_cast<Entry>(::dlsym(handle, GDAL_PLUGIN_ENTRY));
  const GdalPlugin* plugin = entry != nullptr ? entry() : nullptr;
  if (plugin == nullptr || std::string_view(plugin->build) != ZOLVEK_PLUGIN_BUILD) {
    return {nullptr, file.string() + " belongs to another build of zolvek"};
  }
  return {plugin, {}};
}

const Loaded& loaded() {
  static std::once_flag once;
  static Loaded plugin;
  std::call_once(once, [] { plugin = open_plugin(); });
  return plugin;
}

}  // namespace

Raster read_with_gdal(const std::filesystem::path& path, Kind kind, const ReadOptions& options) {
  const Loaded& gdal = loaded();
  if (gdal.plugin == nullptr) {
    throw ModelError(ModelError::Reason::cannot_open, path,
                     "cannot be read: a " + std::string(kind_name(kind)) +
                         " file is read through zolvek's GDAL plug-in, and " + gdal.failure);
  }
  GdalResult result;
  gdal.plugin->read(path, kind, options, result);
  if (result.out_of_memory) throw std::bad_alloc();
  if (result.refusal) throw ModelError(*result.refusal, path, result.message);
  return std::move(result.raster);
}

}  // namespace zolvek::models::detail
