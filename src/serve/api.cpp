/*
 * Turns one request into one reply. answer() picks the route by path and method, choose() checks
 * the query and finds the model, and the route's own method reads the input, has the answers
 * computed and writes them as JSON or CSV. A step that can fail returns either its result or a
 * finished error Reply, which the caller passes on at once, so the order of the checks decides
 * which error a client sees. The models and their listing are set up in the constructor and only
 * read afterwards.
 */
#include "serve/api.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <variant>

#include "calculator/formats.h"
#include "calculator/number.h"
#include "calculator/reading.h"
#include "serve/answers.h"
#include "serve/csv_body.h"
#include "serve/json.h"
#include "serve/points_body.h"
#include "serve/query.h"

namespace zolvek::serve {

// A route: its path, its method and the parameters it takes.
struct Route {
  std::string_view path;
  std::string_view method;
  std::array<std::string_view, 6> parameters;  // empty ones unused
};

namespace {

constexpr int BAD_REQUEST = 400;
constexpr int NOT_FOUND = 404;
constexpr int NOT_ALLOWED = 405;

// A parameter's value as error messages quote it: cut to a readable length.
constexpr std::size_t SHOWN_VALUE = 40;

// point() and points() refer to their routes as ROUTES[1] and ROUTES[2], so the order here
// matters. /v1/point fills all six parameter slots; a seventh needs a larger array in Route.
constexpr std::array ROUTES{
    Route{"/v1/models", "GET", {}},
    Route{"/v1/point", "GET", {"model", "lat", "lon", "h", "height", "deflection"}},
    Route{"/v1/points", "POST", {"model", "height", "deflection", "columns"}},
};

template <typename Names>
bool holds(const Names& names, std::string_view name) {
  // The empty name is refused first, since the unused slots of a route are empty strings and would
  // match it.
  return !name.empty() && std::ranges::find(names, name) != names.end();
}

std::string shown(std::string_view value) {
  std::string text;
  // Room for the 40 characters, the two quotes and the three dots.
  text.reserve(SHOWN_VALUE + 5);
  text.append(1, '"').append(value.substr(0, SHOWN_VALUE));
  if (value.size() > SHOWN_VALUE) text.append("...");
  return text.append(1, '"');
}

Reply bad_parameter(std::string_view name, std::string_view problem) {
  return error_reply(BAD_REQUEST, "parameter " + std::string(name) + " " + std::string(problem));
}

// The query's parameters, each known to the route and given once, or the
// error naming the first that is not.
std::variant<std::vector<Parameter>, Reply> route_parameters(const Route& route,
                                                             std::string_view query) {
  auto parameters = parse_query(query);
  if (!parameters) return error_reply(BAD_REQUEST, "the query has a bad %-escape");
  for (std::size_t k = 0; k < parameters->size(); ++k) {
    const std::string& name = (*parameters)[k].name;
    if (!holds(route.parameters, name)) {
      return error_reply(BAD_REQUEST, "unknown parameter " + shown(name));
    }
    // Comparing with all earlier names stays cheap: the loop ends at the first unknown or repeated
    // name, so no more parameters get through than the route has names.
    for (std::size_t j = 0; j < k; ++j) {
      if ((*parameters)[j].name == name) return bad_parameter(name, "is given twice");
    }
  }
  // Moved explicitly, because returning the optional's content by name would copy the vector.
  return std::move(*parameters);
}

// Null means not given, which differs from given with an empty value. The pointer leads into
// `parameters` and is good only while that vector is unchanged.
const std::string* value_of(const std::vector<Parameter>& parameters, std::string_view name) {
  for (const Parameter& p : parameters) {
    if (p.name == name) return &p.value;
  }
  return nullptr;
}

// What a parameter's number stands for: the letters it may carry follow.
enum class Role { lat, lon, height };

// The problem of a number read for `role`: a hemisphere letter of the other
// coordinate, or an angle given as a height.
std::optional<calculator::Problem> misplaced(const calculator::Coordinate& c, Role role) {
  using calculator::Hemisphere;
  using calculator::Problem;
  const bool north_south = c.hemisphere == Hemisphere::north || c.hemisphere == Hemisphere::south;
  const bool east_west = c.hemisphere == Hemisphere::east || c.hemisphere == Hemisphere::west;
  // A latitude with the letter E or W stops here, and so does a longitude with N or S; a
  // coordinate without a letter passes for either.
  if (role == Role::lat && east_west) return Problem::longitude_in_latitude_column;
  if (role == Role::lon && north_south) return Problem::latitude_in_longitude_column;
  if (role == Role::height && (c.angle_form || c.hemisphere != Hemisphere::none)) {
    return Problem::angle_as_height;
  }
  return std::nullopt;
}

// A coordinate or height parameter read as the calculator reads a field.
std::variant<double, Reply> number(const std::vector<Parameter>& parameters, std::string_view name,
                                   Role role) {
  const std::string* text = value_of(parameters, name);
  if (text == nullptr) return bad_parameter(name, "is missing");
  auto read = calculator::read_number(*text);
  std::optional<calculator::Problem> problem;
  if (const auto* p = std::get_if<calculator::Problem>(&read)) {
    problem = *p;
  } else {
    problem = misplaced(std::get<calculator::Coordinate>(read), role);
  }
  // A text that cannot be read and a number out of place end in the same form of message.
  if (problem) {
    return error_reply(
        BAD_REQUEST,
        "parameter " + std::string(name) + ": " +
            calculator::describe({.problem = *problem, .field = 0, .text = *text, .fields = 0}));
  }
  return std::get<calculator::Coordinate>(read).value;
}

// height= and deflection=, and whether a height is given (h= or the body's
// heights): a height given without height= is taken as h2H; height= without
// a height is refused.
std::variant<Asked, Reply> asked_of(const std::vector<Parameter>& parameters, bool height_given,
                                    std::string_view height_source) {
  Asked asked;
  // The word is checked before the presence of heights, so a misspelt height= is reported as such
  // even when the heights are missing too.
  if (const std::string* height = value_of(parameters, "height")) {
    if (*height == "h2H") {
      asked.height = Height::h2H;
    } else if (*height == "H2h") {
      asked.height = Height::H2h;
    } else {
      return bad_parameter("height", "is h2H or H2h, not " + shown(*height));
    }
    if (!height_given) {
      // The caller words the remedy, because the heights come from h=, from the field h or from a
      // CSV column.
      return bad_parameter("height", "needs the heights: " + std::string(height_source));
    }
  } else if (height_given) {
    asked.height = Height::h2H;
  }
  if (const std::string* deflection = value_of(parameters, "deflection")) {
    if (*deflection != "1" && *deflection != "0") {
      return bad_parameter("deflection", "is 1 or 0, not " + shown(*deflection));
    }
    asked.deflection = *deflection == "1";
  }
  return asked;
}

// A value in JSON: null when absent or not finite (eta at a pole).
void put_value(std::string& out, const std::optional<double>& value) {
  // JSON has no way to write NaN or infinity, so both become null.
  if (value && std::isfinite(*value)) {
    json::put_number(out, *value);
  } else {
    out += "null";
  }
}

// A single-precision value in its shortest form, null for a NaN.
void put_float(std::string& out, float value) {
  if (std::isnan(value)) {
    out += "null";
  } else {
    // Passed on as a float: widened to double, 0.1f would need 0.10000000149011612 to read back.
    json::put_number(out, value);
  }
}

// One point's JSON object: the calculator's columns under its names.
std::string point_body(const calculator::Layout& layout, const calculator::Answer& a) {
  std::string body = "{\"lat\":";
  json::put_number(body, a.lat);
  body += ",\"lon\":";
  json::put_number(body, a.lon);
  body += ",\"value\":";
  // The value is a float widened: its shortest form as a float.
  put_float(body, a.value ? static_cast<float>(*a.value) : std::numeric_limits<float>::quiet_NaN());
  // The key is written unescaped, so it must be plain text like the literals below. The leading
  // comma is right because "value" is already in the object.
  const auto put = [&body](std::string_view key, const std::optional<double>& value) {
    body.append(",\"").append(key).append("\":");
    put_value(body, value);
  };
  if (layout.heights) {
    put("h", a.h);
    put("H", a.H);
  }
  if (layout.deflection) {
    put("xi", a.xi);
    put("eta", a.eta);
  }
  if (layout.sigma) put("sigma", a.sigma);
  body += '}';
  return body;
}

// The answers of a POST as arrays, one entry a point in their order: the
// value, the height the conversion gives (H for h2H, h for H2h), the
// deflection and σ where asked for.
std::string arrays_body(const Asked& asked, const Answers& answers) {
  // Each number at most 24 characters and a comma.
  const std::size_t columns =
      1 + (asked.height != Height::none) + 2 * asked.deflection + !answers.sigma.empty();
  std::string out;
  // The flags count as 0 or 1: two points with a height and the deflection make 4 columns and 2 *
  // 4 * 25 + 64 = 264 bytes. This only spares regrowth; the string still grows if it needs more.
  out.reserve(answers.value.size() * columns * 25 + 64);
  out += "{\"value\":[";
  for (std::size_t k = 0; k < answers.value.size(); ++k) {
    if (k > 0) out += ',';
    // A missing answer is written as null and not left out, so that entry k belongs to point k in
    // each of the arrays.
    put_float(out, answers.value[k]);
  }
  out += ']';
  const auto put = [&out](std::string_view key, const std::vector<double>& values) {
    out.append(",\"").append(key).append("\":[");
    for (std::size_t k = 0; k < values.size(); ++k) {
      if (k > 0) out += ',';
      put_value(out, values[k]);
    }
    out += ']';
  };
  if (asked.height != Height::none) put(asked.height == Height::h2H ? "H" : "h", answers.height);
  if (asked.deflection) {
    put("xi", answers.xi);
    put("eta", answers.eta);
  }
  // Whether σ was computed is read from the vector itself, as the model is not at hand here. For a
  // batch of no points the vector is empty too, and the key is left out.
  if (!answers.sigma.empty()) put("sigma", answers.sigma);
  out += "}";
  return out;
}

// The JSON object of one model in GET /v1/models.
void put_model(std::string& out, const Model& model) {
  const spline::Model& fitted = model.surface.model();
  // The nodes' extent; a global model answers every longitude besides.
  const Window w = fitted.grid->window();
  const grid::Geometry& g = fitted.grid->geometry;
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
    // The names are distinct, so comparing with the first one finds the entry that takes no comma
    // before it.
    if (name != bounds[0].first) out += ',';
    json::put_string(out, name);
    out += ':';
    put_float(out, bound);
  }
  out += "},\"columns\":" + std::to_string(g.columns()) + ",\"rows\":" + std::to_string(g.rows());
  out += ",\"spacing\":{\"lat\":";
  json::put_number(out, g.YSTEP);
  out += ",\"lon\":";
  json::put_number(out, g.XSTEP);
  out += "},\"orders\":[" + std::to_string(fitted.KX) + "," + std::to_string(fitted.KY) + "]";
  out += ",\"global\":";
  out += fitted.global() ? "true" : "false";
  out += ",\"sigma\":";
  out += model.sigma ? "true" : "false";
  out += '}';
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

// Makes shown(), which is local to this file, available to others.
std::string quoted(std::string_view value) {
  return shown(value);
}

Api::Api(std::vector<Model> models, std::size_t max_points)
    : models_(std::move(models)), max_points_(max_points) {
  models_body_ = "{\"models\":[";
  // Runs over the member, as the constructor's argument has been moved from. With no models the
  // loop body, and front() in it, is never reached and the list is "[]".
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
  if (name == nullptr) return bad_parameter("model", "is missing");
  for (const Model& model : models_) {
    // `name` points into `given`, so the list is moved only on the way out, after the comparison.
    // The model's address leads into models_ and holds as long as that vector is left alone.
    if (model.name == *name) return Chosen{std::move(given), &model};
  }
  return error_reply(NOT_FOUND, "no model named " + shown(*name));
}

Reply Api::answer(const Request& request) const {
  // Without a '?' the mark is npos: the path then takes the whole target, but mark + 1 would wrap
  // to 0 and make the whole target the query as well, hence the test below.
  const std::size_t mark = request.target.find('?');
  const std::string_view path = request.target.substr(0, mark);
  const std::string_view query =
      mark == std::string_view::npos ? std::string_view{} : request.target.substr(mark + 1);
  // The path is looked up before the method is compared, so a known path with the wrong method
  // gives 405 and an unknown path gives 404.
  const auto route = std::ranges::find(ROUTES, path, &Route::path);
  if (route == ROUTES.end()) return error_reply(NOT_FOUND, "no such path: " + shown(path));
  if (request.method != route->method) {
    Reply reply = error_reply(
        NOT_ALLOWED, "method " + shown(request.method) + " is not allowed on " + std::string(path));
    // Only a view is stored; it stays valid because the method is a string literal in ROUTES.
    reply.allow = route->method;
    return reply;
  }
  if (route->path == "/v1/models") {
    // A bare "?" at the end leaves the query empty and is accepted.
    if (!query.empty()) return error_reply(BAD_REQUEST, "/v1/models takes no parameters");
    return models();
  }
  // Two routes are left at this point. A further one in ROUTES needs its own branch here, or it
  // would be handled by points().
  if (route->path == "/v1/point") return point(query);
  return points(query, request.content_type, request.body);
}

Reply Api::models() const {
  return {.status = 200, .body = models_body_};
}

Reply Api::point(std::string_view query) const {
  auto chosen = choose(ROUTES[1], query);
  if (auto* error = std::get_if<Reply>(&chosen)) return std::move(*error);
  // The names refer into `chosen`, which therefore has to live to the end of the method.
  const auto& [given, model] = std::get<Chosen>(chosen);
  auto lat = number(given, "lat", Role::lat);
  if (auto* error = std::get_if<Reply>(&lat)) return std::move(*error);
  auto lon = number(given, "lon", Role::lon);
  if (auto* error = std::get_if<Reply>(&lon)) return std::move(*error);
  // Only the presence of h is needed to settle the conversion, so a bad height= or deflection= is
  // reported before an unreadable h.
  const bool has_h = value_of(given, "h") != nullptr;
  auto asked = asked_of(given, has_h, "give h");
  if (auto* error = std::get_if<Reply>(&asked)) return std::move(*error);
  // The zero never reaches an answer: without h, asked_of either refuses the request or leaves the
  // height at none.
  double h = 0.0;
  if (has_h) {
    auto read = number(given, "h", Role::height);
    if (auto* error = std::get_if<Reply>(&read)) return std::move(*error);
    h = std::get<double>(read);
  }
  const Asked& a = std::get<Asked>(asked);
  return {.status = 200,
          .body = point_body(layout_of(*model, a), answer_point(*model, a, std::get<double>(lat),
                                                                std::get<double>(lon), h))};
}

Reply Api::points(std::string_view query, std::string_view content_type,
                  std::string_view body) const {
  auto chosen = choose(ROUTES[2], query);
  if (auto* error = std::get_if<Reply>(&chosen)) return std::move(*error);
  const auto& [given, model] = std::get<Chosen>(chosen);
  // A CSV body is chosen by its type; any other body is read as JSON.
  const std::string_view type = content_type.substr(0, content_type.find(';'));
  // A type such as "text/csv; charset=utf-8" has been cut at the semicolon and matches.
  if (type == "text/csv") return csv_points(given, *model, body);
  if (value_of(given, "columns") != nullptr) {
    return bad_parameter("columns", "is for CSV bodies (Content-Type: text/csv)");
  }
  auto parsed = parse_points(body, max_points_);
  if (auto* error = std::get_if<BodyError>(&parsed)) {
    return error_reply(error->status, error->message);
  }
  const Points& points = std::get<Points>(parsed);
  // Whether heights were given is known only from the body, so it is parsed before the options are
  // settled. In csv_points the columns already tell, and the order is the other way round.
  auto asked = asked_of(given, points.has_h, "give the field h");
  if (auto* error = std::get_if<Reply>(&asked)) return std::move(*error);
  const Asked& a = std::get<Asked>(asked);
  // The batch only views the vectors in `parsed`. No sigma_h is passed, so the σ of a JSON body is
  // σN even with heights.
  const Answers answers =
      answer_batch(*model, a, {.lat = points.lat, .lon = points.lon, .h = points.h});
  return {.status = 200, .body = arrays_body(a, answers)};
}

Reply Api::csv_points(const std::vector<Parameter>& given, const Model& model,
                      std::string_view body) const {
  // The columns: as columns= gives them, else 1,2 and the height's 3 with height=.
  calculator::Columns columns;
  // columns= decides alone when given: with three fields and no height= the conversion is h2H, and
  // with two fields height= is refused, as columns.h is then 0.
  if (const std::string* text = value_of(given, "columns")) {
    const auto chosen = calculator::parse_columns(*text);
    if (!chosen) {
      return bad_parameter("columns",
                           "is LAT,LON[,H[,SIGMA_H]], distinct field numbers from 1, "
                           "not " +
                               shown(*text));
    }
    columns = *chosen;
  } else if (value_of(given, "height") != nullptr) {
    columns.h = 3;
  }
  auto asked = asked_of(given, columns.h != 0, "give columns=LAT,LON,H");
  if (auto* error = std::get_if<Reply>(&asked)) return std::move(*error);
  auto parsed = parse_csv_points(body, columns, max_points_);
  if (auto* error = std::get_if<BodyError>(&parsed)) {
    return error_reply(error->status, error->message);
  }
  const CsvPoints& points = std::get<CsvPoints>(parsed);
  const Asked& a = std::get<Asked>(asked);
  const Batch batch{.lat = points.lat, .lon = points.lon, .h = points.h, .sigma_h = points.sigma_h};
  const Answers answers = answer_batch(model, a, batch);
  const calculator::Layout layout = layout_of(model, a);
  std::string out;
  calculator::put_csv_header(out, layout, points.names);
  std::size_t rest_begin = 0;
  for (std::size_t k = 0; k < points.lat.size(); ++k) {
    calculator::Answer row = answer_at(a, batch, answers, k);
    // The rest of all points lies in one list, and rest_end[k] is where point k's part ends. With
    // ends 2, 2, 5 the first row takes entries 0 and 1, the second none and the third 2 to 4. The
    // row only views the list, so it is written before `points` goes away.
    row.rest = std::span(points.rest).subspan(rest_begin, points.rest_end[k] - rest_begin);
    rest_begin = points.rest_end[k];
    calculator::put_csv(out, layout, row);
  }
  return {.status = 200, .body = std::move(out), .content_type = "text/csv"};
}

}  // namespace zolvek::serve
