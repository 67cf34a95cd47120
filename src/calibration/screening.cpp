// ERROR2D: order selection and screening of the observations.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "calibration/calibration.h"
#include "calibration/selection.h"
#include "calibration/statement.h"
#include "records/failure.h"
#include "records/reader.h"
#include "records/units.h"
#include "spline/spline.h"
#include "spline/surface.h"
#include "storage/storage.h"

namespace zolvek::calibration {
namespace {

constexpr int ACCEPTED_UNIT = 1;
constexpr std::string_view ACCEPTED_FILE = "valores.dat";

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

// Builds the model of one pair, fills MODELV and stores the pair's statistics.
void evaluate_pair(int NX, int NY, int NOBS, int KX, int KY) {
  const auto& obs = storage::DATAXYZ;
  float& mean = RESMEAN[KX - 1][KY - 1];
  mean = 0.0f;
  spline::INTERPOL_2D(NX, NY, KX, KY);
  const auto model = spline::Surface::stored(NX, NY, KX, KY);
  for (int i = 0; i < NOBS; ++i) {
    const double s = model_value(model, obs.OBSLON[i], obs.OBSLAT[i]);
    MODELV[i] = static_cast<float>(s);
    mean = add_residual(mean, s, obs.OBSVAL[i]);
  }
  const std::size_t count = NOBS > 0 ? static_cast<std::size_t>(NOBS) : 0;
  const Statistics stats = residual_statistics(mean, NOBS, std::span(MODELV).first(count),
                                               std::span(obs.OBSVAL).first(count));
  mean = stats.mean;
  RESSTD[KX - 1][KY - 1] = stats.deviation;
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
  if (NOBS > MAX_OBSERVATIONS) {
    records::stop_at_limit("NOBS = " + std::to_string(NOBS) + " is above the " +
                           std::to_string(MAX_OBSERVATIONS) +
                           " observations of the observation storage");
  }
  check_order_limits(KXMAX, KYMAX);

  for (int KX = 2; KX <= KXMAX; ++KX) {
    for (int KY = 2; KY <= KYMAX; ++KY) evaluate_pair(NX, NY, NOBS, KX, KY);
  }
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
