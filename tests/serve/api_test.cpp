// The API in process: routes, the query read as the calculator reads its
// fields, the bodies, and values, heights, deflections and σ equal to the
// spline's on the same model.
#include "serve/api.h"

#include <gtest/gtest.h>

#include "support/shortest.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "calculator/formats.h"
#include "calculator/geodesy.h"
#include "example_grid.h"
#include "grid/grid.h"
#include "loading/loading.h"
#include "serve/json.h"
#include "spline/derivatives.h"
#include "spline/surface.h"

namespace zolvek::serve {
namespace {

using serve_test::example_model;

// A small second model of its own geometry and orders: a plane whose σ is
// the grid of a constant 0.25; with a hole, the plane without its node
// (column 6, row 3) at 11.5 N, 22.5 E.
spline::Model plane(double sigma = std::nan(""), bool hole = false) {
  // Eight columns and six rows from 10 N, 20 E, with steps of 0.5 degrees in longitude and 0.25 in
  // latitude; the last node is at 20 + 7 * 0.5 = 23.5 E and 10 + 5 * 0.25 = 11.25 N.
  const grid::Geometry g{8, 6, 10.0, 20.0, 0.5, 0.25};
  std::vector<double> values;
  for (int j = 0; j < g.NY; ++j) {
    // Columns run fastest and rows go north. A NaN sigma, the default, selects the plane 2i - 3j;
    // a number fills the grid with that constant.
    for (int i = 0; i < g.NX; ++i) values.push_back(std::isnan(sigma) ? 2.0 * i - 3.0 * j : sigma);
  }
  if (hole) values[3 * 8 + 5] = std::nan("");
  return spline::INTERPOL_2D(
      std::make_shared<const grid::Grid>(grid::grid_of(g, std::move(values))), 4, 2);
}

const Api& api() {
  // Built on the first call and shared by the tests from then on. The closing 5 is the most points
  // a request may hold: the JSON test of arrays sends exactly five, and two of the refusals send
  // six.
  static const Api served(
      [] {
        std::vector<Model> models;
        // The order of these entries is the order in which /v1/models lists them. Only the second
        // has a surface for σ, so only its answers carry a sigma field.
        models.push_back({"es", "ZOLVEK.dat", ModelSurface(example_model()), std::nullopt});
        models.push_back({"plane", "plane.gtx", ModelSurface(plane()), ModelSurface(plane(0.25))});
        models.push_back(
            {"holed", "holed.gtx", ModelSurface(plane(std::nan(""), true)), std::nullopt});
        return models;
      }(),
      5);
  return served;
}

// The answers the spline itself gives for the example model, computed here
// from its knots and coefficients, not through the server's surface.
struct Expected {
  // Empty outside the window. The value is a single, as the server answers it, while the
  // derivatives stay doubles.
  std::optional<float> value;
  double d_lat = 0.0;
  double d_lon = 0.0;
};
Expected expected(double lat, double lon) {
  // Kept between calls, so the example model is built once. The surface is made from the model and
  // must be declared after it.
  static const spline::Model model = example_model();
  static const spline::Surface s(model);
  // Checked before the spline is evaluated, so a point outside gives the empty result.
  if (!model.window().contains(lat, lon)) return {};
  spline::SearchHint hint;
  // The spline takes longitude first, as x, and latitude second, as y; the caller's order is the
  // reverse.
  const auto at = spline::value_and_gradient(lon, lat, s.kx(), s.ky(), s.xknot(), s.yknot(), s.nx(),
                                             s.ny(), s.coef(), hint);
  // The combined evaluation must give the very bits of the plain one, with no tolerance.
  EXPECT_EQ(at.value, spline::DBS2VL(lon, lat, s.kx(), s.ky(), s.xknot(), s.yknot(), s.nx(), s.ny(),
                                     s.coef()));
  // dy is the slope along latitude and dx the slope along longitude, so they swap places here.
  return {static_cast<float>(at.value), at.dy, at.dx};
}

using test_support::shortest;

Reply get(const std::string& target) {
  return api().answer({.method = "GET", .target = target});
}

// An empty type is what the tests send with JSON bodies; CSV bodies have to name theirs.
Reply post(const std::string& target, std::string_view body, std::string_view type = "") {
  return api().answer({.method = "POST", .target = target, .content_type = type, .body = body});
}

TEST(JsonString, EscapesQuotesBackslashesAndControls) {
  std::string out;
  // The length 11 counts bytes, with two for the last letter. That letter passes through as UTF-8,
  // while 0x7f is escaped along with the lower controls.
  json::put_string(out, std::string("a\"b\\c\nd\x01\x7f\xc3\xa9", 11));
  EXPECT_EQ(out, "\"a\\\"b\\\\c\\nd\\u0001\\u007f\xc3\xa9\"");
}

// Bytes that are no UTF-8 (a lone continuation, a cut sequence, an
// overlong form) become U+FFFD: the answer stays valid JSON.
TEST(JsonString, ReplacesBytesThatAreNoUtf8) {
  std::string out;
  // The literal is split because a hex escape takes every hex digit that follows: "\x80a" would be
  // one escape, not a byte and a letter.
  json::put_string(out,
                   "\x80"
                   "a\xe2\x82\xc0\xaf\xf0\x9f\x98\x80");
  // One replacement stands for each bad byte, not for each bad sequence: e2, 82, c0 and af give
  // four. The valid four-byte character after them is kept.
  EXPECT_EQ(out,
            "\"\\ufffd"
            "a\\ufffd\\ufffd\\ufffd\\ufffd\xf0\x9f\x98\x80\"");
}

// Every form of a coordinate that the calculator reads, and the point it
// stands for; the answer's value is the spline's there.
TEST(Api, PointReadsCoordinatesAsTheCalculatorDoes) {
  struct Case {
    const char* lat;
    const char* lon;
    double want_lat;
    double want_lon;
  };
  // Degrees, minutes and seconds add up as 40 + 30/60 + 15/3600 = 40.504166..., and 5d15'W is -(5
  // + 15/60) = -5.25. The escapes %C2%B0, %E2%80%B2 and %3A are the degree sign, the prime and the
  // colon. A hemisphere letter may stand before or after the number.
  const Case cases[] = {
      {"40.5", "-5.25", 40.5, -5.25},
      {"4.05e1", "-525E-2", 40.5, -5.25},
      {"%2B40.5", ".75", 40.5, 0.75},  // %2B is a plus sign; + alone a blank
      {"40d30'15\"", "5d15'W", 40.50416666666667, -5.25},
      {"40%C2%B030%E2%80%B2N", "W5%3A15", 40.5, -5.25},
      {"N40.5", "5.25W", 40.5, -5.25},
      {"43.974998", "3.9750001", 43.974998, 3.9750001},
      {"41.123456789", "0.987654321", 41.123456789, 0.987654321},
  };
  for (const Case& c : cases) {
    const Reply reply = get(std::string("/v1/point?model=es&lat=") + c.lat + "&lon=" + c.lon);
    ASSERT_EQ(reply.status, 200) << reply.body;
    const Expected want = expected(c.want_lat, c.want_lon);
    // Guards the dereference below: a point outside the window would have no value to compare.
    ASSERT_TRUE(want.value) << c.lat;
    // The answer repeats the coordinates as decimal degrees in their shortest form, not as the
    // request spelled them.
    EXPECT_EQ(reply.body, "{\"lat\":" + shortest(c.want_lat) + ",\"lon\":" + shortest(c.want_lon) +
                              ",\"value\":" + shortest(*want.value) + "}");
  }
  // 50 N is north of the model's last row, so the value is null, yet the status is no error and
  // the coordinates are still repeated.
  EXPECT_EQ(get("/v1/point?model=es&lat=50&lon=1e0").body, "{\"lat\":50,\"lon\":1,\"value\":null}");
}

// Heights and the deflection from the spline's exact derivatives, as the
// calculator's geodesy computes them from the single-precision value.
TEST(Api, PointHeightsAndDeflectionAreTheSplines) {
  // The last point is the south-west corner of the window, which counts as inside.
  for (const auto& [lat, lon] : {std::pair{40.5, -5.25}, {42.0125, 1.3}, {40.0, -10.0}}) {
    const Expected want = expected(lat, lon);
    ASSERT_TRUE(want.value);
    const calculator::Deflection d = calculator::deflection(lat, want.d_lat, want.d_lon);
    const std::string point = "/v1/point?model=es&lat=" + shortest(lat) + "&lon=" + shortest(lon);
    const std::string head = "{\"lat\":" + shortest(lat) + ",\"lon\":" + shortest(lon) +
                             ",\"value\":" + shortest(*want.value);
    const std::string xi_eta = ",\"xi\":" + shortest(d.xi) + ",\"eta\":" + shortest(d.eta);
    // The single is widened first, so the heights are computed in double from the rounded value
    // rather than from the spline's full result.
    const double N = *want.value;
    // Without the parameter height, h is taken as the given height and H = h - N is added.
    EXPECT_EQ(get(point + "&h=100&deflection=1").body,
              head + ",\"h\":100,\"H\":" + shortest(100.0 - N) + xi_eta + "}");
    // With H2h the parameter h carries H, and the answer's h is H + N; the order of the two fields
    // stays the same.
    EXPECT_EQ(get(point + "&h=-12.5&height=H2h").body,
              head + ",\"h\":" + shortest(-12.5 + N) + ",\"H\":-12.5}");
    // Naming h2H gives the same as leaving it out, and deflection=0 the same as no deflection.
    EXPECT_EQ(get(point + "&h=100&height=h2H&deflection=0").body,
              head + ",\"h\":100,\"H\":" + shortest(100.0 - N) + "}");
  }
  // Outside the window nothing is computed.
  EXPECT_EQ(get("/v1/point?model=es&lat=45&lon=1&h=5&deflection=1").body,
            "{\"lat\":45,\"lon\":1,\"value\":null,\"h\":5,\"H\":null,\"xi\":null,\"eta\":null}");
}

// The plane model: its σ is answered, its slope gives the deflection of a
// plane (2 per degree of longitude, -3 per degree of latitude).
TEST(Api, SigmaAndAModelOfItsOwnGeometry) {
  // A node of the grid: column 2 at 20 + 2 * 0.5 and row 4 at 10 + 4 * 0.25, both counted from
  // zero.
  const Reply reply = get("/v1/point?model=plane&lat=11&lon=21&deflection=1");
  ASSERT_EQ(reply.status, 200) << reply.body;
  // The slopes of the plane are per grid step, so each is divided by its spacing: -3 / 0.25 = -12
  // per degree of latitude and 2 / 0.5 = 4 per degree of longitude.
  const calculator::Deflection d = calculator::deflection(11.0, -3.0 / 0.25, 2.0 / 0.5);
  // Picks one number out of the body by its key. The 3 skips the two quotes and the colon, and
  // stod stops at the comma or brace behind the number. A tolerance is needed because the plane
  // comes back through computed spline coefficients.
  const auto near = [&](std::string_view key, double want) {
    const std::size_t at = reply.body.find(std::string(1, '"').append(key).append("\":"));
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_NEAR(std::stod(reply.body.substr(at + key.size() + 3)), want, 1e-9) << reply.body;
  };
  // 4 - 12 = -8.
  near("value", 2.0 * 2 - 3.0 * 4);
  near("xi", d.xi);
  near("eta", d.eta);
  near("sigma", 0.25);
  EXPECT_EQ(get("/v1/point?model=plane&lat=0&lon=0").body,
            "{\"lat\":0,\"lon\":0,\"value\":null,\"sigma\":null}");
}

// A point whose support touches a hole has no value, and so no height or
// deflection; points away from it have the plane's.
TEST(Api, PointsInAHoleHaveNoAnswer) {
  EXPECT_EQ(get("/v1/point?model=holed&lat=11.5&lon=22.5&h=1&deflection=1").body,
            "{\"lat\":11.5,\"lon\":22.5,\"value\":null,\"h\":1,\"H\":null,\"xi\":null,"
            "\"eta\":null}");
  // The second point is column 1, row 1 of the plane: 2 - 3 = -1, and H = 2 - (-1) = 3. A point
  // without an answer leaves null in its own place, so the arrays stay in step with the request.
  const Reply reply = post("/v1/points?model=holed&deflection=1",
                           R"({"lat":[11.5,10.25],"lon":[22.5,20.5],"h":[1,2]})");
  EXPECT_TRUE(reply.body.starts_with("{\"value\":[null,-1],\"H\":[null,3],\"xi\":[null,"))
      << reply.body;
}

TEST(Api, ModelsTellTheirGeometryOrdersSourceAndSigma) {
  // The whole body is compared, so the order of the fields counts too. The spacing
  // 0.02500000037252903 is the single 0.025 widened to double. For the plane, 8 against 6 and 4
  // against 2 would show a mix-up of the two axes.
  EXPECT_EQ(get("/v1/models").body,
            "{\"models\":[{\"name\":\"es\",\"source\":\"ZOLVEK.dat\",\"extent\":{\"lat_min\":40,"
            "\"lat_max\":43.975,\"lon_min\":-10,\"lon_max\":3.9750001},\"columns\":560,\"rows\":"
            "160,\"spacing\":{\"lat\":0.02500000037252903,\"lon\":0.02500000037252903},"
            "\"orders\":[3,3],\"global\":false,\"sigma\":false},"
            "{\"name\":\"plane\",\"source\":\"plane.gtx\",\"extent\":{\"lat_min\":10,"
            "\"lat_max\":11.25,\"lon_min\":20,\"lon_max\":23.5},\"columns\":8,\"rows\":6,"
            "\"spacing\":{\"lat\":0.25,\"lon\":0.5},\"orders\":[4,2],\"global\":false,"
            "\"sigma\":true},{\"name\":\"holed\",\"source\":\"holed.gtx\",\"extent\":{"
            "\"lat_min\":10,\"lat_max\":11.25,\"lon_min\":20,\"lon_max\":23.5},\"columns\":8,"
            "\"rows\":6,\"spacing\":{\"lat\":0.25,\"lon\":0.5},\"orders\":[4,2],\"global\":"
            "false,\"sigma\":false}]}");
}

// A POST answers each point as GET /v1/point does, in arrays.
TEST(Api, PointsAreThePointAnswersInArrays) {
  const std::vector<double> lat = {40.5, 43.9, 40.0, 45.0, 41.25};
  const std::vector<double> lon = {-5.25, 3.9, -10.0, 0.0, -1e-3};
  std::string value = "{\"value\":[", H = "\"H\":[", xi = "\"xi\":[", eta = "\"eta\":[";
  for (std::size_t k = 0; k < lat.size(); ++k) {
    const std::string comma = k > 0 ? "," : "";
    const Expected want = expected(lat[k], lon[k]);
    // A point outside the window puts null into each of the four arrays.
    if (!want.value) {
      value += comma + "null";
      H += comma + "null";
      xi += comma + "null";
      eta += comma + "null";
      continue;
    }
    const calculator::Deflection d = calculator::deflection(lat[k], want.d_lat, want.d_lon);
    value += comma + shortest(*want.value);
    // The heights sent are 0, 10, 20, 30 and 40, that is ten times the index.
    H += comma + shortest(10.0 * static_cast<double>(k) - *want.value);
    xi += comma + shortest(d.xi);
    eta += comma + shortest(d.eta);
  }
  // The same points as in the vectors above, some spelled without decimals or with an exponent;
  // the two lists must be changed together.
  const std::string body =
      R"({"lat":[40.5,43.9,40.0,45.0,41.25],"lon":[-5.25,3.9,-10,0,-1e-3],"h":[0,10,20,30,40]})";
  const Reply reply = post("/v1/points?model=es&deflection=1", body);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, value + "]," + H + "]," + xi + "]," + eta + "]}");
  // Makes sure that the set still holds a point without an answer.
  EXPECT_NE(value.find("null"), std::string::npos);  // 45 N lies outside
  // Without h and deflection only the array of values is returned.
  const Reply values = post("/v1/points?model=es", R"({"lat":[40.5],"lon":[-5.25]})");
  EXPECT_EQ(values.body, "{\"value\":[" + shortest(*expected(40.5, -5.25).value) + "]}");
  // With H2h the sent array holds H, and the answer names its result h.
  const Reply back =
      post("/v1/points?model=es&height=H2h", R"({"lat":[40.5],"lon":[-5.25],"h":[1]})");
  EXPECT_EQ(back.body, "{\"value\":[" + shortest(*expected(40.5, -5.25).value) + "],\"h\":[" +
                           shortest(1.0 + *expected(40.5, -5.25).value) + "]}");
}

// A CSV body is answered by the calculator's CSV writer: the header of the
// layout and the input's other columns, a row per record, comments and
// blank lines passed over, the other fields passed through.
TEST(Api, CsvBodyIsAnsweredAsTheCalculatorWritesCsv) {
  // The body mixes CR LF and LF, and its last record has no line end. The quoted field holds a
  // comma that must not split it.
  const std::string body =
      "lat,lon,h,station\r\n"
      "40.5,-5.25,100,\"GNSS 07, roof\"\n"
      "# a comment\n"
      "\n"
      "41N,1d30'E,50.5,b\n"
      "45,1,7,outside";
  const Reply reply = post("/v1/points?model=es&height=h2H&deflection=1", body, "text/csv");
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.content_type, "text/csv");
  const calculator::Layout layout{
      .heights = true, .deflection = true, .sigma = false, .single_value = true};
  // Only the column that is no coordinate or height is named here; the header writer supplies the
  // others from the layout.
  const calculator::Field names[] = {{"station", false}};
  std::string want;
  calculator::put_csv_header(want, layout, names);
  struct Row {
    double lat, lon, h;
    calculator::Field rest;
  };
  for (const Row& row :
       {Row{40.5, -5.25, 100.0, {"\"GNSS 07, roof\"", true}}, Row{41.0, 1.5, 50.5, {"b", false}},
        Row{45.0, 1.0, 7.0, {"outside", false}}}) {
    const Expected e = expected(row.lat, row.lon);
    // A new answer for each row: outside the window, as at 45 N, the fields that are not set keep
    // their initial state, and the writer renders that.
    calculator::Answer a;
    a.lat = row.lat;
    a.lon = row.lon;
    a.h = row.h;
    if (e.value) {
      const calculator::Deflection d = calculator::deflection(row.lat, e.d_lat, e.d_lon);
      a.value = *e.value;
      a.H = row.h - *e.value;
      a.xi = d.xi;
      a.eta = d.eta;
    }
    // Only a view of the row's field, so the row must live until put_csv has run.
    a.rest = std::span(&row.rest, 1);
    calculator::put_csv(want, layout, a);
  }
  EXPECT_EQ(reply.body, want);
  EXPECT_NE(want.find("\"GNSS 07, roof\""), std::string::npos);
  // No header, the columns chosen, σ of the plane model combined with σh.
  const Reply plane = post("/v1/points?model=plane&columns=2,1,3,4", "21,11,5,0.2\n", "text/csv");
  // H = 5 - (-8) = 13, and the two sigmas combine as the root of 0.2² + 0.25², about 0.32.
  EXPECT_EQ(plane.body,
            "lat,lon,value,h,H,sigma\n11,21,-8,5,13," + shortest(std::hypot(0.2, 0.25)) + "\n");
}

// Each refusal: its status and the words of its message.
TEST(Api, RefusalsNameWhatIsWrong) {
  struct Case {
    const char* method;
    const char* target;
    const char* body;
    const char* type;
    int status;
    const char* says;
  };
  // The expected words are matched against the encoded body, hence the backslashes before quotes.
  // A bare + in a query is a blank, so +40 is reported as " 40". CSV records and fields count from
  // one, with the header as a record, while the index in lat[1] counts from zero. Too many points
  // give 413 instead of 400.
  const Case cases[] = {
      {"GET", "/nowhere", "", "", 404, "no such path: \\\"/nowhere\\\""},
      {"GET", "/v1/point?model=xx&lat=1&lon=1", "", "", 404, "no model named \\\"xx\\\""},
      {"DELETE", "/v1/models", "", "", 405, "method \\\"DELETE\\\" is not allowed on /v1/models"},
      {"GET", "/v1/point?lat=1&lon=1", "", "", 400, "parameter model is missing"},
      {"GET", "/v1/point?model=es&lat=1", "", "", 400, "parameter lon is missing"},
      {"GET", "/v1/point?model=es&lat=NaN&lon=1", "", "", 400,
       "parameter lat: \\\"NaN\\\": not a number"},
      {"GET", "/v1/point?model=es&lat=41,2&lon=1", "", "", 400,
       "parameter lat: \\\"41,2\\\": a decimal comma"},
      {"GET", "/v1/point?model=es&lat=4d1&lon=1", "", "", 400, "a d or q exponent"},
      {"GET", "/v1/point?model=es&lat=40:60&lon=1", "", "", 400, "minutes or seconds of 60"},
      {"GET", "/v1/point?model=es&lat=5W&lon=1", "", "", 400,
       "parameter lat: \\\"5W\\\": a longitude in the latitude column"},
      {"GET", "/v1/point?model=es&lat=1&lon=40N", "", "", 400,
       "parameter lon: \\\"40N\\\": a latitude in the longitude column"},
      {"GET", "/v1/point?model=es&lat=1&lon=1e999", "", "", 400, "out of range"},
      {"GET", "/v1/point?model=es&lat=+40&lon=1", "", "", 400, "parameter lat: \\\" 40\\\""},
      {"GET", "/v1/point?model=es&lat=1&lon=1&h=5N", "", "", 400,
       "parameter h: \\\"5N\\\": an angle where a height is needed"},
      {"GET", "/v1/point?model=es&lat=1&lon=1&height=h2H", "", "", 400,
       "parameter height needs the heights: give h"},
      {"GET", "/v1/point?model=es&lat=1&lon=1&h=1&height=up", "", "", 400,
       "parameter height is h2H or H2h, not \\\"up\\\""},
      {"GET", "/v1/point?model=es&lat=1&lon=1&deflection=yes", "", "", 400,
       "parameter deflection is 1 or 0"},
      {"GET", "/v1/point?model=es&lat=1&lon=1&lon=2", "", "", 400, "parameter lon is given twice"},
      {"GET", "/v1/point?model=es&lat=1&lon=1&x=2", "", "", 400, "unknown parameter \\\"x\\\""},
      {"GET", "/v1/point?model=es&lat=%4&lon=1", "", "", 400, "bad %-escape"},
      {"GET", "/v1/models?x=1", "", "", 400, "takes no parameters"},
      {"POST", "/v1/points?model=es&height=h2H", R"({"lat":[1],"lon":[1]})", "", 400,
       "parameter height needs the heights: give the field h"},
      {"POST", "/v1/points?model=es&columns=1,2", R"({"lat":[1],"lon":[1]})", "", 400,
       "parameter columns is for CSV bodies"},
      {"POST", "/v1/points?model=es", "40.5,-5.25\n41,2 1,5\n", "text/csv; charset=utf-8", 400,
       "record 2: field 2 \\\"2 1\\\": blanks and commas both separate fields"},
      {"POST", "/v1/points?model=es", "lat,lon\n40.5\n", "text/csv", 400,
       "record 2: no field 2: the line has 1 field"},
      {"POST", "/v1/points?model=es&columns=1,1", "1,2\n", "text/csv", 400,
       "parameter columns is LAT,LON[,H[,SIGMA_H]]"},
      {"POST", "/v1/points?model=es&columns=1,2,3", "1,2,x\n", "text/csv", 400,
       "record 1: field 3 \\\"x\\\": not a number"},
      {"POST", "/v1/points?model=es", "1,2\n1,2\n1,2\n1,2\n1,2\n1,2\n", "text/csv", 413,
       "more than the 5 points of --max-points"},
      {"POST", "/v1/points?model=es", R"({"lat":[1,NaN],"lon":[1,2]})", "", 400,
       "the body is not JSON"},
      {"POST", "/v1/points?model=es", R"({"lat":[1,"2"],"lon":[1,2]})", "", 400,
       "lat[1] is not a number"},
      {"POST", "/v1/points?model=es", R"({"lat":[1,2],"lon":[1]})", "", 400,
       "fields lat and lon differ in length: 2 and 1"},
      {"POST", "/v1/points?model=es", R"({"lat":[1,2],"lon":[1,2],"h":[3]})", "", 400,
       "fields lat and h differ in length: 2 and 1"},
      {"POST", "/v1/points?model=es", R"({"lat":[1]})", "", 400, "field lon is missing"},
      {"POST", "/v1/points?model=es", R"({"lat":[1],"lat":[1],"lon":[1]})", "", 400,
       "field lat is given twice"},
      {"POST", "/v1/points?model=es", R"({"lat":1,"lon":[1]})", "", 400,
       "field lat is not an array of numbers"},
      {"POST", "/v1/points?model=es", R"({"lat":[1],"lon":[1],"z":[]})", "", 400,
       "unknown field \\\"z\\\""},
      {"POST", "/v1/points?model=es", "[1]", "", 400, "the body is not a JSON object"},
      {"POST", "/v1/points?model=es", R"({"lat":[1,2,3,4,5,6],"lon":[1,2,3,4,5,6]})", "", 413,
       "holds 6 points, more than the 5 of --max-points"},
  };
  for (const Case& c : cases) {
    // Calls the API directly, since the method and the content type vary from case to case.
    const Reply reply = api().answer(
        {.method = c.method, .target = c.target, .content_type = c.type, .body = c.body});
    EXPECT_EQ(reply.status, c.status) << c.target << " " << c.body;
    // A refusal is JSON even when the request carried CSV.
    EXPECT_EQ(reply.content_type, "application/json");
    EXPECT_TRUE(reply.body.starts_with("{\"error\":\"")) << reply.body;
    EXPECT_NE(reply.body.find(c.says), std::string::npos) << reply.body;
  }
  // A wrong method on a known path also names the method that would be accepted.
  EXPECT_EQ(api().answer({.method = "POST", .target = "/v1/point"}).allow, "GET");
  EXPECT_EQ(api().answer({.method = "GET", .target = "/v1/points"}).allow, "POST");
}

TEST(Api, ErrorsEscapeWhatTheRequestGave) {
  // The escapes decode to a line feed and a quote, which must be escaped again in the JSON
  // message. The missing lat and lon go unmentioned: the model is looked up first.
  const Reply reply = api().answer({.method = "GET", .target = "/v1/point?model=a%0A%22b"});
  EXPECT_EQ(reply.body, "{\"error\":\"no model named \\\"a\\n\\\"b\\\"\"}");
}

}  // namespace
}  // namespace zolvek::serve
