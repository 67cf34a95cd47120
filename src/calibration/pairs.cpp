#include "calibration/pairs.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "records/io/context.h"
#include "spline/model.h"
#include "spline/reports.h"
#include "spline/surface.h"
#include "storage/storage.h"

namespace zolvek::calibration {
namespace {

// Thrown by the report sink of the parallel build: the pair would have
// printed a report (and perhaps ended the run), so it is left to the
// sequential loop.
struct WouldReport {};

void refuse_report(std::string_view) {
  throw WouldReport{};
}

// Sets the refusing report sink for its lifetime, the former one restored.
class ReportsRefused {
 public:
  ReportsRefused() : former_(spline::set_report_sink(refuse_report)) {}
  ~ReportsRefused() { spline::set_report_sink(former_); }
  ReportsRefused(const ReportsRefused&) = delete;
  ReportsRefused& operator=(const ReportsRefused&) = delete;

 private:
  spline::ReportSink former_;
};

std::size_t count_of(int n) {
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// The pairs handed out to the threads, the costliest first (an evaluation
// costs about KX x KY), so that the last ones to finish are short; and the
// first pair, in the pairs' order, given up.
class PairQueue {
 public:
  explicit PairQueue(std::span<const OrderPair> pairs)
      : schedule_(pairs.size()), first_given_up_(pairs.size()) {
    for (std::size_t p = 0; p < pairs.size(); ++p) schedule_[p] = p;
    const auto cost = [&](std::size_t p) { return pairs[p].KX * pairs[p].KY; };
    std::stable_sort(schedule_.begin(), schedule_.end(),
                     [&](std::size_t a, std::size_t b) { return cost(a) > cost(b); });
  }

  // The next pair to evaluate, or nothing when no pair is left that comes
  // before a pair given up.
  std::optional<std::size_t> take() {
    for (std::size_t n; (n = next_.fetch_add(1, std::memory_order_relaxed)) < schedule_.size();) {
      if (schedule_[n] < first_given_up_.load(std::memory_order_relaxed)) return schedule_[n];
    }
    return std::nullopt;
  }

  void give_up(std::size_t p) {
    std::size_t first = first_given_up_.load(std::memory_order_relaxed);
    while (p < first && !first_given_up_.compare_exchange_weak(first, p)) {
    }
  }

  std::size_t first_given_up() const { return first_given_up_.load(); }

 private:
  std::vector<std::size_t> schedule_;
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> first_given_up_;
};

// The pairs built and evaluated on up to `threads` threads, each with model
// values of its own, quietly; the statistics of the pairs before the first
// one given up, in order.
std::vector<Statistics> quietly_at_once(const std::shared_ptr<const grid::Grid>& grid, int NOBS,
                                        std::span<const OrderPair> pairs, int threads) {
  std::vector<Statistics> statistics(pairs.size());
  PairQueue queue(pairs);
  records::Context& run = records::Context::current();
  const auto work = [&] {
    const records::Bound bound(run);  // the helpers' reports meet the run's refusing sink
    std::vector<float> MODELV;
    while (const std::optional<std::size_t> taken = queue.take()) {
      const std::size_t p = *taken;
      try {
        MODELV.resize(count_of(NOBS));
        statistics[p] = pair_statistics(grid, pairs[p], NOBS, MODELV);
      } catch (...) {
        queue.give_up(p);
      }
    }
  };
  {
    const ReportsRefused refused;
    const std::size_t helpers =
        std::min(pairs.size(), static_cast<std::size_t>(std::max(threads, 1))) - 1;
    std::vector<std::jthread> helping;
    helping.reserve(helpers);
    try {
      for (std::size_t t = 0; t < helpers; ++t) helping.emplace_back(work);
    } catch (const std::system_error&) {
      // Fewer threads than asked for: the ones there are take every pair.
    }
    work();
  }
  statistics.resize(queue.first_given_up());
  return statistics;
}

}  // namespace

std::vector<OrderPair> order_pairs(int KXMAX, int KYMAX) {
  std::vector<OrderPair> pairs;
  for (int KX = 2; KX <= KXMAX; ++KX) {
    for (int KY = 2; KY <= KYMAX; ++KY) pairs.push_back({KX, KY});
  }
  return pairs;
}

double observation_value(const spline::Surface& model, int i, spline::SearchHint& hint) {
  const auto& obs = storage::DATAXYZ;
  return model(static_cast<double>(obs.OBSLON[i]), static_cast<double>(obs.OBSLAT[i]), hint);
}

Statistics pair_statistics(const std::shared_ptr<const grid::Grid>& grid, OrderPair pair, int NOBS,
                           std::span<float> MODELV) {
  const spline::Model model = spline::INTERPOL_2D(grid, pair.KX, pair.KY);
  const spline::Surface surface(model);
  const auto& obs = storage::DATAXYZ;
  spline::SearchHint hint;
  float mean = 0.0f;
  for (int i = 0; i < NOBS; ++i) {
    const double s = observation_value(surface, i, hint);
    MODELV[i] = static_cast<float>(s);
    mean = add_residual(mean, s, obs.OBSVAL[i]);
  }
  const std::size_t count = count_of(NOBS);
  return residual_statistics(mean, NOBS, MODELV.first(count), std::span(obs.OBSVAL).first(count));
}

std::vector<Statistics> pairs_statistics(const std::shared_ptr<const grid::Grid>& grid, int NOBS,
                                         std::span<const OrderPair> pairs, int threads) {
  std::vector<Statistics> statistics = threads > 1 && pairs.size() > 1
                                           ? quietly_at_once(grid, NOBS, pairs, threads)
                                           : std::vector<Statistics>();
  std::vector<float> MODELV(count_of(NOBS));
  for (std::size_t p = statistics.size(); p < pairs.size(); ++p) {
    statistics.push_back(pair_statistics(grid, pairs[p], NOBS, MODELV));
  }
  return statistics;
}

}  // namespace zolvek::calibration
