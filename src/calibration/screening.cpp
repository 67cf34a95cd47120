// ERROR2D: order selection and screening of the observations.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "calibration/calibration.h"
#include "calibration/pairs.h"
#include "calibration/selection.h"
#include "calibration/statement.h"
#include "cli/threads.h"
#include "records/io/failure.h"
#include "records/io/units.h"
#include "records/read/reader.h"
#include "spline/spline.h"
#include "spline/surface.h"
#include "storage/storage.h"

namespace zolvek::calibration {
namespace {

constexpr int ACCEPTED_UNIT = 1;

// Working storage kept from one call to the next.
std::array<float, MAX_OBSERVATIONS> MODELV{};
OrderTable RESMEAN{};
OrderTable RESSTD{};
int KXBEST = 0;
int KYBEST = 0;
// The three numbers of the last record copied from valores_malos.dat.
std::array<float, 3> copied{};

// The model's value at an observation: x is the longitude, y the latitude, both widened.
double model_value(const spline::Surface& model, float lon, float lat) {
  return model(static_cast<double>(lon), static_cast<double>(lat));
}

void store(OrderPair pair, Statistics stats) {
  RESMEAN[pair.KX - 1][pair.KY - 1] = stats.mean;
  RESSTD[pair.KX - 1][pair.KY - 1] = stats.deviation;
}

// Builds the model of one pair into VALOR_2D, fills MODELV and stores the
// pair's statistics; the reports of the build and the evaluation are printed.
void evaluate_pair(int NX, int NY, int NOBS, OrderPair pair) {
  float& mean = RESMEAN[pair.KX - 1][pair.KY - 1];
  mean = 0.0f;
  spline::INTERPOL_2D(NX, NY, pair.KX, pair.KY);
  spline::SearchHint hint;
  const Statistics stats =
      pair_residuals(spline::Surface::stored(NX, NY, pair.KX, pair.KY), NOBS, MODELV, mean, hint);
  store(pair, stats);
}

// The statistics of every pair. On several threads the pairs are built and
// evaluated in parallel, quietly; from the first pair that the spline engine
// reports on, they go one after the other into VALOR_2D as on one thread,
// so that its reports (and the end of the run they may bring) come exactly
// as they always do. The parallel build needs DATA_2D's axes uncut.
void evaluate_pairs(int NX, int NY, int NOBS, int KXMAX, int KYMAX, int threads) {
  const std::vector<OrderPair> pairs = order_pairs(KXMAX, KYMAX);
  std::size_t done = 0;
  const bool uncut =
      NX >= 0 && NX <= storage::GRID_CAPACITY && NY >= 0 && NY <= storage::GRID_CAPACITY;
  if (threads > 1 && pairs.size() > 1 && uncut) {
    for (const Statistics& stats : statistics_in_parallel(NX, NY, NOBS, pairs, threads)) {
      store(pairs[done++], stats);
    }
  }
  for (; done < pairs.size(); ++done) evaluate_pair(NX, NY, NOBS, pairs[done]);
}

void first_report() {
  // With no pair chosen yet there is no table entry to show.
  const bool chosen = KXBEST >= 1 && KYBEST >= 1;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float mean = chosen ? RESMEAN[KXBEST - 1][KYBEST - 1] : nan;
  const float deviation = chosen ? RESSTD[KXBEST - 1][KYBEST - 1] : nan;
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
// reaches TOL, with its model value to valores_malos.dat. Returns the count deleted.
int screen(int NX, int NY, int NOBS, float TOL) {
  const auto& obs = storage::DATAXYZ;
  const auto model = spline::Surface::stored(NX, NY, KXBEST, KYBEST);
  int deleted = 0;
  for (int i = 0; i < NOBS; ++i) {
    const double s = model_value(model, obs.OBSLON[i], obs.OBSLAT[i]);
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

void ERROR2D(int NX, int NY, int NOBS, float TOL, int IFLAG, int KXMAX, int KYMAX) {
  ERROR2D(NX, NY, NOBS, TOL, IFLAG, KXMAX, KYMAX, cli::thread_count());
}

void ERROR2D(int NX, int NY, int NOBS, float TOL, int IFLAG, int KXMAX, int KYMAX, int threads) {
  if (NOBS > MAX_OBSERVATIONS) {
    records::stop_at_limit("NOBS = " + std::to_string(NOBS) + " is above the " +
                           std::to_string(MAX_OBSERVATIONS) +
                           " observations of the observation storage");
  }
  check_order_limits(KXMAX, KYMAX);

  evaluate_pairs(NX, NY, NOBS, KXMAX, KYMAX, threads);
  choose_pair(RESSTD, KXMAX, KYMAX, KXBEST, KYBEST);
  first_report();

  spline::INTERPOL_2D(NX, NY, KXBEST, KYBEST);

  records::open_output(ACCEPTED_UNIT, ACCEPTED_FILE);
  if (IFLAG == 1) copy_former_rejections();
  records::open_output(REJECTED_UNIT, REJECTED_FILE);
  const int deleted = screen(NX, NY, NOBS, TOL);
  records::close(ACCEPTED_UNIT);
  records::close(REJECTED_UNIT);

  constexpr int out = records::STDOUT_UNIT;
  write_statement(out, "");
  write_statement(out, "Data points deleted  =", deleted);
  write_statement(out, "");
}

}  // namespace zolvek::calibration
