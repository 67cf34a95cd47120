/*
 * Builds the grid files that calibration tests load through INICIO and cleans up after a test or a
 * death test's child.
 */
#include "fixture.h"

#include <charconv>
#include <cstdlib>

#include "grid/grid.h"
#include "records/io/units.h"

namespace zolvek::calibration::testing {

void end_child(const TempDir& dir, bool ok) {
  std::error_code error;
  // Leaves the folder before deleting it; the error code keeps a failed cleanup from throwing.
  std::filesystem::current_path(std::filesystem::temp_directory_path(), error);
  std::filesystem::remove_all(dir.path(), error);
  std::_Exit(ok ? 0 : 1);
}

bool file_exists(const std::filesystem::path& name) {
  return std::filesystem::exists(name);
}

void load_grid(int NX, int NY, double LAT0, double LON0, double STEP,
               const std::function<double(double, double)>& f) {
  std::string text;
  char number[64];
  // Longitude varies fastest: with NX = 8, the ninth record starts the second latitude.
  for (int j = 0; j < NY; ++j) {
    for (int i = 0; i < NX; ++i) {
      double value = f(LON0 + i * STEP, LAT0 + j * STEP);
      text.append(number, std::to_chars(number, number + sizeof number, value).ptr);
      text += '\n';
    }
  }
  write_file("ZOLVEK.dat", text);
  grid::INICIO(NX, NY, LAT0, LON0, STEP);
}

void RoutineTest::TearDown() {
  // Runs before dir_ is destroyed, while the folder still exists.
  records::close_all();
}

}  // namespace zolvek::calibration::testing
