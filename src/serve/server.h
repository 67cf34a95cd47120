// The HTTP server: one listening socket, a fixed number of worker threads
// that read, answer and write requests, and the bounds of serve/limits.h.
#pragma once

#include <functional>
#include <string>

#include "serve/limits.h"
#include "serve/site.h"

namespace zolvek::serve {

struct Listen {
  std::string address;
  unsigned short port;
};

// Serves `site` on `listen` until SIGTERM or SIGINT: then stops accepting,
// closes the idle connections, lets every request already begun arrive, be
// answered and be taken (each within the timeout), and returns 0. Writes
// "zolvek-serve: listening on ADDR:PORT" (the port bound) on standard error
// once it accepts, and one access line per request. An address that cannot
// be listened on returns 1 with the reason on standard error.
int serve(const Site& site, const Listen& listen, const Limits& limits);

}  // namespace zolvek::serve
