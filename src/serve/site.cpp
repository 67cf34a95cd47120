#include "serve/site.h"

#include <algorithm>
#include <array>
#include <optional>

#include "serve/page_files.h"

namespace zolvek::serve {
namespace {

// Each path of the page, the file it serves and that file's type.
struct PagePath {
  std::string_view path;
  std::string_view file;
  std::string_view type;
};

constexpr std::array PAGE{
    PagePath{"/", "index.html", "text/html; charset=utf-8"},
    PagePath{"/page.css", "page.css", "text/css; charset=utf-8"},
    PagePath{"/page.js", "page.js", "text/javascript; charset=utf-8"},
};

// The page and the pictures may change with the server's next start: a
// browser keeps them, but asks again each time whether they still hold.
constexpr std::string_view REVALIDATE = "no-cache";

constexpr std::string_view MODELS = "/v1/models/";
constexpr std::string_view PICTURE = "/image.png";

Reply not_allowed(std::string_view method, std::string_view path) {
  Reply reply =
      error_reply(405, "method " + quoted(method) + " is not allowed on " + std::string(path));
  reply.allow = "GET";
  return reply;
}

std::optional<Reply> page_file(std::string_view method, std::string_view path) {
  const auto at = std::ranges::find(PAGE, path, &PagePath::path);
  if (at == PAGE.end()) return std::nullopt;
  if (method != "GET") return not_allowed(method, path);
  const auto files = page_files();
  const auto file = std::ranges::find(files, at->file, &EmbeddedFile::name);
  return Reply{.status = 200,
               .body = std::string(file->bytes),
               .content_type = at->type,
               .cache_control = REVALIDATE};
}

// The model named by /v1/models/NAME/image.png, or nothing for another path.
std::optional<std::string_view> picture_model(std::string_view path) {
  if (!path.starts_with(MODELS) || !path.ends_with(PICTURE)) return std::nullopt;
  if (path.size() < MODELS.size() + PICTURE.size()) return std::nullopt;
  const std::string_view name =
      path.substr(MODELS.size(), path.size() - MODELS.size() - PICTURE.size());
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  return name;
}

}  // namespace

Reply Site::answer(const Request& request) const {
  const std::string_view path = request.target.substr(0, request.target.find('?'));
  const bool has_query = path.size() < request.target.size();
  // The page takes whatever query a link gives it, and reads none.
  if (auto file = page_file(request.method, path)) return std::move(*file);
  const auto name = picture_model(path);
  if (!name) return api_.answer(request);
  if (request.method != "GET") return not_allowed(request.method, path);
  if (has_query) return error_reply(400, "the picture takes no parameters");
  const std::string* png = pictures_.png(*name);
  if (png == nullptr) {
    return error_reply(404, "no model named " + quoted(*name));
  }
  return {.status = 200, .body = *png, .content_type = "image/png", .cache_control = REVALIDATE};
}

}  // namespace zolvek::serve
