// The server's API without the network: a request's method, target, type and
// body in, the answer's status, type and body out. Only the models given at
// start are ever read; nothing of a request names a file.
//
//   GET  /v1/models       the models, their geometry and sources
//   GET  /v1/point?model=NAME&lat=LAT&lon=LON[&h=H][&height=h2H|H2h][&deflection=1]
//        {"lat":..,"lon":..,"value":..[,"h":..,"H":..][,"xi":..,"eta":..][,"sigma":..]}
//   POST /v1/points?model=NAME[&height=h2H|H2h][&deflection=1][&columns=LAT,LON[,H[,SIGMA_H]]]
//        {"lat":[..],"lon":[..][,"h":[..]]} -> {"value":[..][,"H" or "h":[..]][,"xi":[..],
//        "eta":[..]][,"sigma":[..]]}; a text/csv body -> CSV as the calculator writes it
//
// Coordinates and heights in the query and in a CSV body are read as the
// calculator reads its fields (decimals, degrees-minutes-seconds, hemisphere
// letters). A value is the surface's single-precision value, in JSON its
// shortest form that reads back to the same float; null outside the window
// or in a hole. Every error is {"error":"<what, naming the field or
// record>"} with its status.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "serve/model.h"
#include "serve/query.h"

namespace zolvek::serve {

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
  Reply csv_points(const std::vector<Parameter>& given, const Model& model,
                   std::string_view body) const;

  std::vector<Model> models_;
  std::size_t max_points_;
  std::string models_body_;  // GET /v1/models never changes
};

}  // namespace zolvek::serve
