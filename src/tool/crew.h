// A crew of worker threads for the query loops.
#pragma once

#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include "tool/parallel.h"

namespace zolvek::tool {

// Threads that each run one body, joined when they go. As many start as
// can; a thread that cannot be started leaves the others to do its part.
class Crew {
 public:
  Crew(int count, const StartThread& start, const std::function<void()>& body) {
    for (int i = 0; i < count; ++i) {
      try {
        threads_.push_back(start ? start(body) : std::thread(body));
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  ~Crew() {
    for (std::thread& t : threads_) t.join();
  }
  Crew(Crew&&) = default;
  Crew& operator=(Crew&&) = delete;

  std::size_t size() const { return threads_.size(); }

 private:
  std::vector<std::thread> threads_;
};

}  // namespace zolvek::tool
