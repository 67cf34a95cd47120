// Blocks of independent work shared out among threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace zolvek::spline {

// Calls work(worker, first, count) for the blocks [first, first + count) of
// `block` items that cover [0, items), on `workers` threads (worker 0 the
// calling one); each block is done once, by whichever worker takes it next.
// The result of a block must not depend on which worker does it.
template <typename Work>
void for_each_block(long long items, long long block, int workers, Work&& work) {
  const long long blocks = block > 0 ? (items + block - 1) / block : 0;
  const int used = static_cast<int>(std::clamp<long long>(blocks, 1, std::max(workers, 1)));
  std::atomic<long long> next{0};
  auto run = [&](int worker) {
    for (long long b = next.fetch_add(1); b < blocks; b = next.fetch_add(1)) {
      const long long first = b * block;
      work(worker, first, std::min(block, items - first));
    }
  };
  std::vector<std::jthread> threads;
  threads.reserve(static_cast<std::size_t>(used - 1));
  for (int w = 1; w < used; ++w) threads.emplace_back(run, w);
  run(0);
}

// The workers that blocks of `block` items out of `items` can keep busy.
inline int workers_for(long long items, long long block, int threads) {
  const long long blocks = block > 0 ? (items + block - 1) / block : 0;
  return static_cast<int>(std::clamp<long long>(blocks, 1, std::max(threads, 1)));
}

}  // namespace zolvek::spline
