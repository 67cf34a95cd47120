// Surface::load of model files with its options, and from_values with a
// geometry: the same surface from a file and from its values, the geometry
// and orders read back, refusals as GridError, bad arguments refused.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "models/model_files.h"
#include "support/folder.h"
#include "zolvek/zolvek.h"

namespace {

namespace fs = std::filesystem;
using namespace zolvek;
using models_test::SMALL;
using models_test::small_value;

// Loads a small GeoTIFF written by the test and compares the surface with one built by from_values
// from the same numbers, for several pairs of orders. The other tests cover the choice of a band
// and the refusals. What depends on the file's content is refused with a GridError, while
// arguments that are wrong in themselves, and everything from_values refuses here, give
// std::invalid_argument.
const Geometry SMALL_GEOMETRY{5, 4, SMALL.lat0, SMALL.lon0, SMALL.dlat, SMALL.dlon};

// SMALL's values south to north, the hole's node holding its value.
std::vector<double> small_values() {
  // Columns run fastest, as from_values expects: column 4 of row 3 is element 3 * 5 + 4 = 19.
  std::vector<double> values;
  for (int row = 0; row < SMALL.rows; ++row) {
    for (int column = 0; column < SMALL.columns; ++column) {
      values.push_back(small_value(column, row));
    }
  }
  return values;
}

// A GeoTIFF of SMALL without a hole (bands b holding the values + 100 (b - 1)).
fs::path write_tiff(const fs::path& folder, int bands = 1) {
  models_test::Writing writing{};
  writing.driver = "GTiff";
  // The hole's node is given its ordinary value and no nodata value is declared, so the file holds
  // the same numbers as small_values() and the two surfaces can be compared.
  writing.nodata = small_value(models_test::HOLE_COLUMN, models_test::HOLE_ROW);
  writing.set_nodata = false;
  writing.bands = bands;
  const fs::path file = folder / "model.tif";
  models_test::write_small(file, writing);
  return file;
}

LoadOptions options(Orders orders, int band = 0) {
  LoadOptions chosen;
  chosen.orders = orders;
  chosen.band = band;
  return chosen;
}

// Points over the window, nodes and between them.
void expect_same_values(const Surface& a, const Surface& b) {
  // Steps of a third of the spacing visit the nodes and two points between neighbours. Rounding
  // may move a point slightly, but both surfaces are asked at the same one.
  for (double lat = SMALL.lat0; lat <= SMALL.latitude(SMALL.rows - 1); lat += SMALL.dlat / 3) {
    for (double lon = SMALL.lon0; lon <= SMALL.longitude(SMALL.columns - 1);
         lon += SMALL.dlon / 3) {
      const auto va = a.value(lat, lon), vb = b.value(lat, lon);
      ASSERT_EQ(va.has_value(), vb.has_value()) << lat << ", " << lon;
      if (va) {
        // Exact equality, not a tolerance: both ways must lead to the same fit.
        EXPECT_EQ(*va, *vb) << lat << ", " << lon;
      }
    }
  }
}

TEST(ModelLoad, AFileAndItsValuesGiveOneSurfaceOfTheOrdersAsked) {
  const test_support::Folder folder("zolvek-model-load");
  const fs::path file = write_tiff(folder.path());
  // Longitude comes first. Order 4 uses all 4 rows and order 5 all 5 columns, the highest orders
  // this grid can carry.
  for (const Orders orders : {Orders{}, Orders{2, 4}, Orders{5, 3}}) {
    SCOPED_TRACE(std::to_string(orders.longitude) + "," + std::to_string(orders.latitude));
    const Surface loaded = Surface::load(file, options(orders));
    EXPECT_EQ(loaded.geometry(), SMALL_GEOMETRY);
    EXPECT_EQ(loaded.orders(), orders);
    EXPECT_EQ(loaded.window().lat_min, 40.0f);
    EXPECT_EQ(loaded.window().lon_max, 11.0f);
    expect_same_values(loaded, Surface::from_values(small_values(), SMALL_GEOMETRY, orders));
    EXPECT_NEAR(*loaded.value(41.5, 11.0), small_value(4, 3), 1e-5);  // a node
  }
  // SMALL is linear, which every order reproduces: on curved values the
  // orders matter between the nodes.
  std::vector<double> curved = small_values();
  for (std::size_t k = 0; k < curved.size(); ++k)
    curved[k] += std::sin(0.9 * static_cast<double>(k));
  // The point lies between nodes in both directions, 0.6 of a row and 2.4 columns from the corner;
  // at a node both fits would return the node's value.
  EXPECT_NE(*Surface::from_values(curved, SMALL_GEOMETRY, {2, 2}).value(40.3, 10.6),
            *Surface::from_values(curved, SMALL_GEOMETRY, {4, 4}).value(40.3, 10.6));
}

TEST(ModelLoad, ABandIsChosenAndRefusalsAreGridErrors) {
  const test_support::Folder folder("zolvek-model-load");
  const fs::path file = write_tiff(folder.path(), 3);
  // Band 3 holds the values plus 100 * (3 - 1) = 200, so reading another band would miss by at
  // least 100.
  EXPECT_NEAR(*Surface::load(file, options({}, 3)).value(40.0, 10.0), small_value(0, 0) + 200.0,
              1e-5);
  try {
    Surface::load(file, {});
    FAIL() << "a file of three bands loaded without a band chosen";
  } catch (const GridError& error) {
    EXPECT_EQ(error.number(), 64);
    EXPECT_EQ(error.message(), "input conversion error, holds 3 bands: choose one (--band N)");
    EXPECT_EQ(error.file(), file.string());
  }
  try {
    // Band 1 is named so that the load gets past the choice of band and fails on the order.
    Surface::load(file, options({3, 5}, 1));
    FAIL() << "4 rows fitted with order 5";
  } catch (const GridError& error) {
    EXPECT_EQ(error.number(), 64);
    EXPECT_EQ(error.message(),
              "input conversion error, only 4 rows, fewer than the order 5 along latitude");
  }
  EXPECT_THROW(Surface::load(file, options({1, 3}, 1)), std::invalid_argument);
  // Order 11 also exceeds the 4 rows, yet the exception is invalid_argument and not the GridError
  // above: an order out of range is refused as an argument.
  EXPECT_THROW(Surface::load(file, options({3, 11}, 1)), std::invalid_argument);
}

TEST(ModelLoad, FromValuesRefusesWhatCannotBeFitted) {
  const std::vector<double> values = small_values();
  Geometry flat = SMALL_GEOMETRY;
  flat.dlat = 0.0;
  Geometry wide = SMALL_GEOMETRY;
  // 6 columns by 4 rows call for 24 values, and only 20 are given.
  wide.columns = 6;
  EXPECT_THROW(Surface::from_values(values, flat), std::invalid_argument);
  EXPECT_THROW(Surface::from_values(values, wide), std::invalid_argument);
  // Order 6 needs more than the 5 columns; with no file to blame, this is a bad argument here, not
  // a GridError.
  EXPECT_THROW(Surface::from_values(values, SMALL_GEOMETRY, {6, 3}), std::invalid_argument);
  EXPECT_THROW(Surface::from_values(values, SMALL_GEOMETRY, {3, 11}), std::invalid_argument);
}

}  // namespace
