// The server's API without the network: a request's method, target, type and
// body in, the answer's status and JSON body out. Only the models given at
// start are ever read; nothing of a request names a file.
//
//   GET  /v1/models                                the models and their geometry
//   GET  /v1/point?model=NAME&lat=LAT&lon=LON      {"lat":..,"lon":..,"value":..}
//   POST /v1/points?model=NAME  {"lat":[..],"lon":[..]}  ->  {"value":[..]}
//
// A value is the surface's single-precision value in its shortest form that
// reads back to the same float; null outside the window. Every error is
// {"error":"<what, naming the field or record>"} with its status.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "serve/query.h"

#include "zolvek/zolvek.h"

namespace zolvek::serve {

struct Model {
  std::string name;
  std::string source;  // the file's name, without its folder
  Surface surface;
};

struct Request {
  std::string_view method = {};
  std::string_view target = {};        // the path and the query
  std::string_view content_type = {};  // empty when not given
  std::string_view body = {};
};

struct Reply {
  int status = 200;
  std::string body;
  std::string_view allow = {};  // the Allow header of a 405
  std::string_view content_type = "application/json";
  std::string_view cache_control = {};  // none when empty
};

// {"error":"<message>"}, the message escaped as a JSON string.
std::string error_body(std::string_view message);

// A reply with `status` and error_body(message).
Reply error_reply(int status, std::string_view message);

// `value` as messages quote what a request gave: in double quotes, cut to a
// readable length ("..." after it).
std::string quoted(std::string_view value);

struct Route;  // a path, its method and its parameters

class Api {
 public:
  Api(std::vector<Model> models, std::size_t max_points);

  Reply answer(const Request& request) const;

 private:
  // A route's parameters and the model they name, or the 400 or 404 reply.
  struct Chosen {
    std::vector<Parameter> given;
    const Model* model;
  };
  std::variant<Chosen, Reply> choose(const Route& route, std::string_view query) const;
  Reply models() const;
  Reply point(std::string_view query) const;
  Reply points(std::string_view query, std::string_view content_type, std::string_view body) const;

  std::vector<Model> models_;
  std::size_t max_points_;
  std::string models_body_;  // GET /v1/models never changes
};

}  // namespace zolvek::serve
