// The bounds that keep one server safe on a network: every request, every
// connection and the work in flight have a limit, each with its default.
#pragma once

#include <chrono>
#include <cstddef>

namespace zolvek::serve {

struct Limits {
  int threads = 1;                   // the workers that answer requests
  std::size_t queue = 256;           // requests admitted beyond the workers' own
  std::size_t max_points = 1000000;  // points of one POST
  std::size_t max_body = 32 << 20;   // bytes of one request's body
  std::size_t max_connections = 16384;
  std::chrono::seconds timeout{10};  // a request's arrival, its answer's taking, keep-alive
  // The request line and headers together: past it 431.
  std::size_t max_header = 8192;
};

// The bounds of the options' values.
inline constexpr std::size_t MOST_QUEUED = 1 << 20;
inline constexpr std::size_t MOST_POINTS = 100000000;
inline constexpr std::size_t MOST_BODY = std::size_t{1} << 32;
inline constexpr std::size_t MOST_CONNECTIONS = 1 << 20;
inline constexpr std::size_t MOST_SECONDS = 3600;

}  // namespace zolvek::serve
