#include "serve/api.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <variant>

#include "serve/json.h"
#include "serve/points_body.h"
#include "serve/query.h"

namespace zolvek::serve {

// A route: its path, its method, the parameters it takes, and those it will
// take but does not answer yet (refused with that said, never passed over).
struct Route {
  std::string_view path;
  std::string_view method;
  std::array<std::string_view, 3> parameters;  // taken; empty ones unused
  std::array<std::string_view, 2> not_yet;
};

namespace {

constexpr int BAD_REQUEST = 400;
constexpr int NOT_FOUND = 404;
constexpr int NOT_ALLOWED = 405;

// The geometry of the tool's grid, which every model has until models of
// other geometries come: the window's bounds are the surface's own.
constexpr float SPACING = 0.025F;
constexpr int ORDER = 3;

// A parameter's value as error messages quote it: cut to a readable length.
constexpr std::size_t SHOWN_VALUE = 40;

constexpr std::array ROUTES{
    Route{"/v1/models", "GET", {}, {}},
    Route{"/v1/point", "GET", {"model", "lat", "lon"}, {"h", "deflection"}},
    Route{"/v1/points", "POST", {"model"}, {"height", "deflection"}},
};

template <typename Names>
bool holds(const Names& names, std::string_view name) {
  return !name.empty() && std::ranges::find(names, name) != names.end();
}

std::string shown(std::string_view value) {
  std::string text;
  text.reserve(SHOWN_VALUE + 5);
  text.append(1, '"').append(value.substr(0, SHOWN_VALUE));
  if (value.size() > SHOWN_VALUE) text.append("...");
  return text.append(1, '"');
}

// The query's parameters, each known to the route and given once, or the
// error naming the first that is not.
std::variant<std::vector<Parameter>, Reply> route_parameters(const Route& route,
                                                             std::string_view query) {
  auto parameters = parse_query(query);
  if (!parameters) return error_reply(BAD_REQUEST, "the query has a bad %-escape");
  for (std::size_t k = 0; k < parameters->size(); ++k) {
    const std::string& name = (*parameters)[k].name;
    if (holds(route.not_yet, name)) {
      return error_reply(BAD_REQUEST, "parameter " + name + " is not supported yet");
    }
    if (!holds(route.parameters, name)) {
      return error_reply(BAD_REQUEST, "unknown parameter " + shown(name));
    }
    for (std::size_t j = 0; j < k; ++j) {
      if ((*parameters)[j].name == name) {
        return error_reply(BAD_REQUEST, "parameter " + name + " is given twice");
      }
    }
  }
  return std::move(*parameters);
}

const std::string* value_of(const std::vector<Parameter>& parameters, std::string_view name) {
  for (const Parameter& p : parameters) {
    if (p.name == name) return &p.value;
  }
  return nullptr;
}

std::variant<double, Reply> coordinate(const std::vector<Parameter>& parameters,
                                       std::string_view name) {
  const std::string* text = value_of(parameters, name);
  if (text == nullptr) {
    return error_reply(BAD_REQUEST, "parameter " + std::string(name) + " is missing");
  }
  if (const auto number = json::number(*text)) return *number;
  // Degrees, minutes and seconds or a hemisphere letter: a form to come.
  const bool begins_as_number =
      !text->empty() &&
      (std::isdigit(static_cast<unsigned char>(text->front())) || text->front() == '-');
  if (begins_as_number && (text->find_first_of("NSEWnsew:' \"") != std::string::npos ||
                           text->find("\xc2\xb0") != std::string::npos)) {
    return error_reply(BAD_REQUEST, "parameter " + std::string(name) + ": " + shown(*text) +
                                        " is in degrees-minutes-seconds or has a hemisphere "
                                        "letter, not supported yet; give decimal degrees");
  }
  return error_reply(BAD_REQUEST,
                     "parameter " + std::string(name) + " is not a number: " + shown(*text));
}

// The JSON object of one model in GET /v1/models.
void put_model(std::string& out, const Model& model) {
  const Window& w = model.surface.window();
  out += "{\"name\":";
  json::put_string(out, model.name);
  out += ",\"source\":";
  json::put_string(out, model.source);
  const std::pair<std::string_view, float> bounds[] = {{"lat_min", w.lat_min},
                                                       {"lat_max", w.lat_max},
                                                       {"lon_min", w.lon_min},
                                                       {"lon_max", w.lon_max}};
  out += ",\"extent\":{";
  for (const auto& [name, bound] : bounds) {
    if (name != bounds[0].first) out += ',';
    json::put_string(out, name);
    out += ':';
    json::put_number(out, bound);
  }
  out += "},\"columns\":" + std::to_string(GRID_COLUMNS) + ",\"rows\":" + std::to_string(GRID_ROWS);
  out += ",\"spacing\":";
  json::put_number(out, SPACING);
  out += ",\"orders\":[" + std::to_string(ORDER) + "," + std::to_string(ORDER) + "]";
  out += ",\"sigma\":false}";
}

}  // namespace

std::string error_body(std::string_view message) {
  std::string body = "{\"error\":";
  json::put_string(body, message);
  body += "}";
  return body;
}

Reply error_reply(int status, std::string_view message) {
  return {.status = status, .body = error_body(message)};
}

std::string quoted(std::string_view value) {
  return shown(value);
}

Api::Api(std::vector<Model> models, std::size_t max_points)
    : models_(std::move(models)), max_points_(max_points) {
  models_body_ = "{\"models\":[";
  for (const Model& model : models_) {
    if (&model != &models_.front()) models_body_ += ',';
    put_model(models_body_, model);
  }
  models_body_ += "]}";
}

std::variant<Api::Chosen, Reply> Api::choose(const Route& route, std::string_view query) const {
  auto parameters = route_parameters(route, query);
  if (auto* error = std::get_if<Reply>(&parameters)) return std::move(*error);
  auto& given = std::get<std::vector<Parameter>>(parameters);
  const std::string* name = value_of(given, "model");
  if (name == nullptr) return error_reply(BAD_REQUEST, "parameter model is missing");
  for (const Model& model : models_) {
    if (model.name == *name) return Chosen{std::move(given), &model};
  }
  return error_reply(NOT_FOUND, "no model named " + shown(*name));
}

Reply Api::answer(const Request& request) const {
  const std::size_t mark = request.target.find('?');
  const std::string_view path = request.target.substr(0, mark);
  const std::string_view query =
      mark == std::string_view::npos ? std::string_view{} : request.target.substr(mark + 1);
  const auto route = std::ranges::find(ROUTES, path, &Route::path);
  if (route == ROUTES.end()) return error_reply(NOT_FOUND, "no such path: " + shown(path));
  if (request.method != route->method) {
    Reply reply = error_reply(
        NOT_ALLOWED, "method " + shown(request.method) + " is not allowed on " + std::string(path));
    reply.allow = route->method;
    return reply;
  }
  if (route->path == "/v1/models") {
    if (!query.empty()) return error_reply(BAD_REQUEST, "/v1/models takes no parameters");
    return models();
  }
  if (route->path == "/v1/point") return point(query);
  return points(query, request.content_type, request.body);
}

Reply Api::models() const {
  return {.status = 200, .body = models_body_};
}

Reply Api::point(std::string_view query) const {
  auto chosen = choose(ROUTES[1], query);
  if (auto* error = std::get_if<Reply>(&chosen)) return std::move(*error);
  const auto& [given, model] = std::get<Chosen>(chosen);
  auto lat = coordinate(given, "lat");
  if (auto* error = std::get_if<Reply>(&lat)) return std::move(*error);
  auto lon = coordinate(given, "lon");
  if (auto* error = std::get_if<Reply>(&lon)) return std::move(*error);
  const double la = std::get<double>(lat);
  const double lo = std::get<double>(lon);
  const std::optional<float> value = model->surface.value(la, lo);
  std::string body = "{\"lat\":";
  json::put_number(body, la);
  body += ",\"lon\":";
  json::put_number(body, lo);
  body += ",\"value\":";
  if (value) {
    json::put_number(body, *value);
  } else {
    body += "null";
  }
  body += '}';
  return {.status = 200, .body = std::move(body)};
}

Reply Api::points(std::string_view query, std::string_view content_type,
                  std::string_view body) const {
  auto chosen = choose(ROUTES[2], query);
  if (auto* error = std::get_if<Reply>(&chosen)) return std::move(*error);
  const Model* model = std::get<Chosen>(chosen).model;
  // A CSV body is chosen by its type; any other body is read as JSON.
  const std::string_view type = content_type.substr(0, content_type.find(';'));
  if (type == "text/csv") return error_reply(BAD_REQUEST, "CSV bodies are not supported yet");
  auto parsed = parse_points(body, max_points_);
  if (auto* error = std::get_if<BodyError>(&parsed)) {
    return error_reply(error->status, error->message);
  }
  const Points& points = std::get<Points>(parsed);
  std::vector<float> values(points.lat.size());
  model->surface.values(points.lat, points.lon, values);
  // Each value at most 15 characters ("-1.2345678e-38" and a comma).
  std::string out;
  out.reserve(values.size() * 16 + 16);
  out += "{\"value\":[";
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (k > 0) out += ',';
    json::put_number(out, values[k]);
  }
  out += "]}";
  return {.status = 200, .body = std::move(out)};
}

}  // namespace zolvek::serve
