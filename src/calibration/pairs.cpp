#include "calibration/pairs.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "records/io/context.h"
#include "spline/reports.h"
#include "spline/spline.h"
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

// One thread's storage: the model of one pair and its values at the
// observations.
class PairStorage {
 public:
  PairStorage(int NX, int NY, int KXMAX, int KYMAX, int NOBS)
      : NX_(NX),
        NY_(NY),
        xknot_(count_of(NX + KXMAX)),
        yknot_(count_of(NY + KYMAX)),
        coef_(count_of(NX) * count_of(NY)),
        modelv_(count_of(NOBS)) {}

  // Builds the pair's model as INTERPOL_2D builds it into VALOR_2D, and
  // evaluates it.
  Statistics evaluate(OrderPair pair, int NOBS) {
    using storage::DATA_2D;
    using storage::first;
    const auto xknot = std::span(xknot_).first(count_of(NX_ + pair.KX));
    const auto yknot = std::span(yknot_).first(count_of(NY_ + pair.KY));
    spline::INTERPOL_2D(NX_, NY_, pair.KX, pair.KY, first(DATA_2D.XAXIS, NX_),
                        first(DATA_2D.YAXIS, NY_), DATA_2D.FGRID, storage::GRID_CAPACITY, xknot,
                        yknot, coef_);
    const spline::Surface model(NX_, NY_, pair.KX, pair.KY, xknot, yknot, coef_);
    float mean = 0.0f;
    spline::SearchHint hint;
    return pair_residuals(model, NOBS, modelv_, mean, hint);
  }

 private:
  int NX_, NY_;
  std::vector<double> xknot_, yknot_, coef_;
  std::vector<float> modelv_;
};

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

}  // namespace

std::vector<OrderPair> order_pairs(int KXMAX, int KYMAX) {
  std::vector<OrderPair> pairs;
  for (int KX = 2; KX <= KXMAX; ++KX) {
    for (int KY = 2; KY <= KYMAX; ++KY) pairs.push_back({KX, KY});
  }
  return pairs;
}

Statistics pair_residuals(const spline::Surface& model, int NOBS, std::span<float> MODELV,
                          float& mean, spline::SearchHint& hint) {
  const auto& obs = storage::DATAXYZ;
  for (int i = 0; i < NOBS; ++i) {
    const double s =
        model(static_cast<double>(obs.OBSLON[i]), static_cast<double>(obs.OBSLAT[i]), hint);
    MODELV[i] = static_cast<float>(s);
    mean = add_residual(mean, s, obs.OBSVAL[i]);
  }
  const std::size_t count = count_of(NOBS);
  return residual_statistics(mean, NOBS, MODELV.first(count), std::span(obs.OBSVAL).first(count));
}

std::vector<Statistics> statistics_in_parallel(int NX, int NY, int NOBS,
                                               std::span<const OrderPair> pairs, int threads) {
  if (pairs.empty()) return {};
  int KXMAX = 0, KYMAX = 0;
  for (const OrderPair& pair : pairs) {
    KXMAX = std::max(KXMAX, pair.KX);
    KYMAX = std::max(KYMAX, pair.KY);
  }
  std::vector<Statistics> statistics(pairs.size());
  PairQueue queue(pairs);
  records::Context& run = records::Context::current();
  const auto work = [&] {
    const records::Bound bound(run);  // the helpers' reports meet the run's refusing sink
    std::unique_ptr<PairStorage> storage;
    while (const std::optional<std::size_t> taken = queue.take()) {
      const std::size_t p = *taken;
      try {
        if (!storage) storage = std::make_unique<PairStorage>(NX, NY, KXMAX, KYMAX, NOBS);
        statistics[p] = storage->evaluate(pairs[p], NOBS);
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

}  // namespace zolvek::calibration
