// ERROR2D: order selection and screening of the observations.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calibration/calibration.h"
#include "calibration/pairs.h"
#include "calibration/selection.h"
#include "calibration/statement.h"
#include "cli/threads.h"
#include "records/io/failure.h"
#include "records/io/units.h"
#include "records/read/reader.h"
#include "spline/model.h"
#include "spline/surface.h"
#include "storage/storage.h"

namespace zolvek::calibration {
namespace {

constexpr int ACCEPTED_UNIT = 1;

// The three numbers of the last record copied from valores_malos.dat.
std::array<float, 3> copied{};

std::size_t count_of(int n) {
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// The statistics of every pair into the tables.
void evaluate_pairs(const std::shared_ptr<const grid::Grid>& grid, int NOBS, int KXMAX, int KYMAX,
                    int threads, Screening& result) {
  const std::vector<OrderPair> pairs = order_pairs(KXMAX, KYMAX);
  const std::vector<Statistics> statistics = pairs_statistics(grid, NOBS, pairs, threads);
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    result.RESMEAN[pairs[p].KX - 1][pairs[p].KY - 1] = statistics[p].mean;
    result.RESSTD[pairs[p].KX - 1][pairs[p].KY - 1] = statistics[p].deviation;
  }
}

void first_report(const Screening& result) {
  const int KXBEST = result.KXBEST, KYBEST = result.KYBEST;
  // With no pair chosen yet there is no table entry to show.
  const bool chosen = KXBEST >= 1 && KYBEST >= 1;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float mean = chosen ? result.RESMEAN[KXBEST - 1][KYBEST - 1] : nan;
  const float deviation = chosen ? result.RESSTD[KXBEST - 1][KYBEST - 1] : nan;
  constexpr int out = records::STDOUT_UNIT;
  write_statement(out, "");
  write_statement(out, "Order in the X-direction=", KXBEST);
  write_statement(out, "Order in the Y-direction=", KYBEST);
  write_statement(out, "");
  write_statement(out, "Mean =", mean);
  write_statement(out, "St. D. =", deviation);
  write_statement(out, " ");
  write_statement(out, "");
}

// Copies the first three numbers of every record of the former
// valores_malos.dat into valores.dat.
void copy_former_rejections() {
  records::open_input(REJECTED_UNIT, REJECTED_FILE);
  while (records::read(REJECTED_UNIT, copied, records::AtEnd::Report) ==
         records::ReadResult::Done) {
    write_statement(ACCEPTED_UNIT, copied[0], copied[1], copied[2]);
  }
  records::close(REJECTED_UNIT);
}

// Writes every observation to valores.dat or, when its absolute residual
// reaches TOL, with its model value to valores_malos.dat; the model values
// into MODELV. Returns the count deleted.
int screen(const spline::Surface& model, int NOBS, float TOL, std::span<float> MODELV) {
  const auto& obs = storage::DATAXYZ;
  spline::SearchHint hint;
  int deleted = 0;
  for (int i = 0; i < NOBS; ++i) {
    const double s = observation_value(model, i, hint);
    MODELV[i] = static_cast<float>(s);
    if (std::fabs(s - static_cast<double>(obs.OBSVAL[i])) < static_cast<double>(TOL)) {
      write_statement(ACCEPTED_UNIT, obs.OBSLON[i], obs.OBSLAT[i], obs.OBSVAL[i]);
    } else {
      ++deleted;
      write_statement(REJECTED_UNIT, obs.OBSLON[i], obs.OBSLAT[i], obs.OBSVAL[i],
                      static_cast<float>(s));
    }
  }
  return deleted;
}

}  // namespace

Screening ERROR2D(const std::shared_ptr<const grid::Grid>& grid, int NOBS, float TOL, int IFLAG,
                  int KXMAX, int KYMAX) {
  return ERROR2D(grid, NOBS, TOL, IFLAG, KXMAX, KYMAX, cli::thread_count());
}

Screening ERROR2D(const std::shared_ptr<const grid::Grid>& grid, int NOBS, float TOL, int IFLAG,
                  int KXMAX, int KYMAX, int threads) {
  return ERROR2D(grid, NOBS, TOL, IFLAG, KXMAX, KYMAX, threads, Screening{});
}

Screening ERROR2D(const std::shared_ptr<const grid::Grid>& grid, int NOBS, float TOL, int IFLAG,
                  int KXMAX, int KYMAX, int threads, Screening former) {
  if (NOBS > MAX_OBSERVATIONS) {
    records::stop_at_limit("NOBS = " + std::to_string(NOBS) + " is above the " +
                           std::to_string(MAX_OBSERVATIONS) +
                           " observations of the observation storage");
  }
  check_order_limits(KXMAX, KYMAX);

  Screening result = std::move(former);
  evaluate_pairs(grid, NOBS, KXMAX, KYMAX, threads, result);
  choose_pair(result.RESSTD, KXMAX, KYMAX, result.KXBEST, result.KYBEST);
  first_report(result);

  const spline::Model chosen = spline::INTERPOL_2D(grid, result.KXBEST, result.KYBEST);

  records::open_output(ACCEPTED_UNIT, ACCEPTED_FILE);
  if (IFLAG == 1) copy_former_rejections();
  records::open_output(REJECTED_UNIT, REJECTED_FILE);
  result.MODELV.resize(count_of(NOBS));
  result.deleted = screen(spline::Surface(chosen), NOBS, TOL, result.MODELV);
  records::close(ACCEPTED_UNIT);
  records::close(REJECTED_UNIT);

  constexpr int out = records::STDOUT_UNIT;
  write_statement(out, "");
  write_statement(out, "Data points deleted  =", result.deleted);
  write_statement(out, "");
  return result;
}

}  // namespace zolvek::calibration
