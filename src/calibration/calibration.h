// The calibration routines: the observation loader DATA, the order selection
// and screening ERROR2D, and the matrix converter MATRIX.
//
// Files, all in the working directory:
//   DATA     the observation file (unit 1, read), valores_malos.dat (unit 2, written)
//   ERROR2D  valores.dat (unit 1, written), valores_malos.dat (unit 2, read, then written)
//   MATRIX   matrix.dat (unit 1, read), grid.dat (unit 2, written)
// Reports go to standard output (unit 6).
//
// A limit of fixed storage that the arguments or the data would overrun stops
// the run with one line on standard error and exit status LIMIT_STATUS, every
// unit closed first, so that the records already written stay in their files.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "grid/grid.h"
#include "records/io/failure.h"
#include "storage/storage.h"

namespace zolvek::calibration {

inline constexpr int LIMIT_STATUS = records::LIMIT_STATUS;

inline constexpr int MAX_OBSERVATIONS = storage::OBS_CAPACITY;  // the observation storage DATAXYZ
inline constexpr int MAX_ORDER = 10;                            // the residual tables of ERROR2D
inline constexpr int MAX_NCOL = 570;  // ROWBUF holds NCOL + 1 = 571 values

// The rejected observations: written by DATA, read and rewritten by ERROR2D.
inline constexpr int REJECTED_UNIT = 2;
inline constexpr std::string_view REJECTED_FILE = "valores_malos.dat";
// The accepted observations, written by ERROR2D.
inline constexpr std::string_view ACCEPTED_FILE = "valores.dat";
// MATRIX's rows, read, and its one value per record, written.
inline constexpr std::string_view MATRIX_FILE = "matrix.dat";
inline constexpr std::string_view GRID_FILE = "grid.dat";

// A file name of exactly 100 characters, padded with blanks; the trailing
// blanks are not part of the name.
inline constexpr std::size_t FNAME_LENGTH = 100;
using FileName = std::array<char, FNAME_LENGTH>;

// The name padded with blanks, or nothing when it is longer than FNAME_LENGTH.
std::optional<FileName> padded_file_name(std::string_view name);
// The name that a padded FileName holds: without its trailing blanks.
std::string_view trimmed(const FileName& FNAME);

// Loads the observations of FNAME that lie strictly inside the data window of
// the geometry into DATAXYZ, copies the others to valores_malos.dat and
// reports on standard output. NOBS is the count kept; IFLAG is 1 when at
// least one observation was rejected, else 0.
void DATA(int NX, int NY, double LAT0, double LON0, double STEP, const FileName& FNAME, int& NOBS,
          int& IFLAG);
// The same on the window of any geometry (a model file's, whose spacings may
// differ).
void DATA(const grid::Geometry& geometry, const FileName& FNAME, int& NOBS, int& IFLAG);

// A table indexed (KX, KY), each from 1 to MAX_ORDER: element [KX - 1][KY - 1].
using OrderTable = std::array<std::array<float, MAX_ORDER>, MAX_ORDER>;

// What ERROR2D found, which a further call starts from: the mean and
// standard deviation of the residuals of every pair tried (0 before any
// call), the chosen pair (0 x 0 before any call), the chosen model's values
// at the observations (as singles) and the count of observations deleted.
struct Screening {
  OrderTable RESMEAN{};
  OrderTable RESSTD{};
  int KXBEST = 0;
  int KYBEST = 0;
  std::vector<float> MODELV;
  int deleted = 0;
};

// Builds the model of the grid for every order pair (2..KXMAX) x
// (2..KYMAX), chooses the pair whose residuals at the NOBS observations have
// the smallest standard deviation, reports it, refits it and screens the
// observations with TOL into valores.dat and valores_malos.dat (after
// copying the former valores_malos.dat into valores.dat when IFLAG is 1).
// Returns `former` with what this call found: the table entries of the
// pairs tried, and the chosen pair; with no pair chosen (a maximum below 2,
// or no deviation that is a number) the former pair is reported, refitted
// and screened with. The pairs are built and evaluated on `threads`
// threads; the choice, the reports, the files and the status do not depend
// on them.
Screening ERROR2D(const std::shared_ptr<const grid::Grid>& grid, int NOBS, float TOL, int IFLAG,
                  int KXMAX, int KYMAX, int threads, Screening former);

// ERROR2D from nothing found before.
Screening ERROR2D(const std::shared_ptr<const grid::Grid>& grid, int NOBS, float TOL, int IFLAG,
                  int KXMAX, int KYMAX, int threads);

// The same on the threads that cli::thread_count() gives (cli/threads.h).
Screening ERROR2D(const std::shared_ptr<const grid::Grid>& grid, int NOBS, float TOL, int IFLAG,
                  int KXMAX, int KYMAX);

// Converts NROW rows of NCOL + 1 numbers in matrix.dat into grid.dat, one
// value per record, leaving out the last number of each row.
void MATRIX(int NCOL, int NROW);

// Stops the run (LIMIT_STATUS) when an order maximum exceeds MAX_ORDER.
void check_order_limits(int KXMAX, int KYMAX);

}  // namespace zolvek::calibration
