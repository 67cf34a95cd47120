// The API in process: routes, the strict grammars of the query and the body,
// and values equal to the library's on the same grid.
#include "serve/api.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "example_grid.h"
#include "serve/json.h"
#include "zolvek/zolvek.h"

namespace zolvek::serve {
namespace {

const Api& api() {
  static const Api served({{"es", "ZOLVEK.dat", Surface::load(serve_test::example_grid())}}, 5);
  return served;
}

std::string shortest(float value) {
  char text[32];
  return {text, std::to_chars(text, text + sizeof text, value).ptr};
}

TEST(JsonNumber, TakesJsonsGrammarOnly) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"40.5", 40.5},        {"-5.25", -5.25},       {"0", 0.0},
      {"-0", -0.0},          {"1e2", 100.0},         {"1E+2", 100.0},
      {"2.5e-1", 0.25},      {"1e-400", 0.0},        {"+1", std::nullopt},
      {"01", std::nullopt},  {".5", std::nullopt},   {"5.", std::nullopt},
      {"1e", std::nullopt},  {"NaN", std::nullopt},  {"Infinity", std::nullopt},
      {"inf", std::nullopt}, {"0x10", std::nullopt}, {"1e400", std::nullopt},
      {"", std::nullopt},    {" 1", std::nullopt},   {"1 ", std::nullopt},
      {"4O", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json::number(c.text), c.value) << c.text;
  }
  EXPECT_TRUE(std::signbit(*json::number("-0")));
}

TEST(JsonNumber, LargeWholeNumbersAreWrittenWithAnExponent) {
  std::string out;
  json::put_number(out, -511611111111111111111.0);
  json::put_number(out, 9007199254740991.0);
  json::put_number(out, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(out, "-5.116111111111111e+209007199254740991null");
}

TEST(JsonString, EscapesQuotesBackslashesAndControls) {
  std::string out;
  json::put_string(out, std::string("a\"b\\c\nd\x01\x7f\xc3\xa9", 11));
  EXPECT_EQ(out, "\"a\\\"b\\\\c\\nd\\u0001\\u007f\xc3\xa9\"");
}

// Bytes that are no UTF-8 (a lone continuation, a cut sequence, an
// overlong form) become U+FFFD: the answer stays valid JSON.
TEST(JsonString, ReplacesBytesThatAreNoUtf8) {
  std::string out;
  json::put_string(out,
                   "\x80"
                   "a\xe2\x82\xc0\xaf\xf0\x9f\x98\x80");
  EXPECT_EQ(out,
            "\"\\ufffd"
            "a\\ufffd\\ufffd\\ufffd\\ufffd\xf0\x9f\x98\x80\"");
}

TEST(Api, PointIsTheLibrarysValueInItsShortestForm) {
  const Surface surface = Surface::load(serve_test::example_grid());
  for (const auto& [lat, lon] : {std::pair{40.5, -5.25},
                                 {40.0, -10.0},
                                 {43.974998, 3.9750001},
                                 {41.123456789, 0.987654321}}) {
    const std::string target =
        "/v1/point?model=es&lat=" + std::to_string(lat) + "&lon=" + std::to_string(lon);
    const Reply reply = api().answer({.method = "GET", .target = target});
    ASSERT_EQ(reply.status, 200) << reply.body;
    const auto value =
        surface.value(std::stod(std::to_string(lat)), std::stod(std::to_string(lon)));
    ASSERT_TRUE(value);
    EXPECT_NE(reply.body.find(",\"value\":" + shortest(*value) + "}"), std::string::npos)
        << reply.body;
  }
  const Reply outside =
      api().answer({.method = "GET", .target = "/v1/point?model=es&lat=50&lon=1e0"});
  EXPECT_EQ(outside.body, "{\"lat\":50,\"lon\":1,\"value\":null}");
}

TEST(Api, PointsAreTheLibrarysValues) {
  const Surface surface = Surface::load(serve_test::example_grid());
  const std::vector<double> lat = {40.5, 43.9, 40.0, 45.0, 41.25};
  const std::vector<double> lon = {-5.25, 3.9, -10.0, 0.0, -1e-3};
  std::vector<float> expected(lat.size());
  surface.values(lat, lon, expected);
  std::string want = "{\"value\":[";
  for (std::size_t k = 0; k < expected.size(); ++k) {
    if (k > 0) want += ',';
    want += std::isnan(expected[k]) ? std::string("null") : shortest(expected[k]);
  }
  want += "]}";
  const Reply reply = api().answer(
      {.method = "POST",
       .target = "/v1/points?model=es",
       .body = R"({"lat":[40.5,43.9,40.0,45.0,41.25],"lon":[-5.25,3.9,-10,0,-1e-3]})"});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, want);
  EXPECT_NE(want.find("null"), std::string::npos);  // 45 N lies outside
}

TEST(Api, ModelsTellTheirGeometry) {
  const Reply reply = api().answer({.method = "GET", .target = "/v1/models"});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body,
            "{\"models\":[{\"name\":\"es\",\"source\":\"ZOLVEK.dat\",\"extent\":{\"lat_min\":40,"
            "\"lat_max\":43.975,\"lon_min\":-10,\"lon_max\":3.9750001},\"columns\":560,\"rows\":"
            "160,\"spacing\":0.025,\"orders\":[3,3],\"sigma\":false}]}");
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
  const Case cases[] = {
      {"GET", "/nowhere", "", "", 404, "no such path: \\\"/nowhere\\\""},
      {"GET", "/v1/point?model=xx&lat=1&lon=1", "", "", 404, "no model named \\\"xx\\\""},
      {"DELETE", "/v1/models", "", "", 405, "method \\\"DELETE\\\" is not allowed on /v1/models"},
      {"GET", "/v1/point?lat=1&lon=1", "", "", 400, "parameter model is missing"},
      {"GET", "/v1/point?model=es&lat=1", "", "", 400, "parameter lon is missing"},
      {"GET", "/v1/point?model=es&lat=NaN&lon=1", "", "", 400, "parameter lat is not a number"},
      {"GET", "/v1/point?model=es&lat=1&lon=0x1", "", "", 400, "parameter lon is not a number"},
      {"GET", "/v1/point?model=es&lat=1&lon=1&lon=2", "", "", 400, "parameter lon is given twice"},
      {"GET", "/v1/point?model=es&lat=1&lon=1&x=2", "", "", 400, "unknown parameter \\\"x\\\""},
      {"GET", "/v1/point?model=es&lat=1&lon=1&h=2", "", "", 400,
       "parameter h is not supported yet"},
      {"GET", "/v1/point?model=es&lat=1&lon=1&deflection=1", "", "", 400,
       "parameter deflection is not supported yet"},
      {"GET", "/v1/point?model=es&lat=40%C2%B030'N&lon=1", "", "", 400,
       "degrees-minutes-seconds or has a hemisphere letter, not supported yet"},
      {"GET", "/v1/point?model=es&lat=%4&lon=1", "", "", 400, "bad %-escape"},
      {"GET", "/v1/models?x=1", "", "", 400, "takes no parameters"},
      {"POST", "/v1/points?model=es&height=h2H", "{}", "", 400,
       "parameter height is not supported yet"},
      {"POST", "/v1/points?model=es", "a,b", "text/csv; charset=utf-8", 400,
       "CSV bodies are not supported yet"},
      {"POST", "/v1/points?model=es", R"({"lat":[1],"lon":[1],"h":[1]})", "", 400,
       "field h is not supported yet"},
      {"POST", "/v1/points?model=es", R"({"lat":[1,NaN],"lon":[1,2]})", "", 400,
       "the body is not JSON"},
      {"POST", "/v1/points?model=es", R"({"lat":[1,"2"],"lon":[1,2]})", "", 400,
       "lat[1] is not a number"},
      {"POST", "/v1/points?model=es", R"({"lat":[1,2],"lon":[1]})", "", 400,
       "fields lat and lon differ in length: 2 and 1"},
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
    const Reply reply = api().answer(
        {.method = c.method, .target = c.target, .content_type = c.type, .body = c.body});
    EXPECT_EQ(reply.status, c.status) << c.target << " " << c.body;
    EXPECT_TRUE(reply.body.starts_with("{\"error\":\"")) << reply.body;
    EXPECT_NE(reply.body.find(c.says), std::string::npos) << reply.body;
  }
  EXPECT_EQ(api().answer({.method = "POST", .target = "/v1/point"}).allow, "GET");
  EXPECT_EQ(api().answer({.method = "GET", .target = "/v1/points"}).allow, "POST");
}

TEST(Api, ErrorsEscapeWhatTheRequestGave) {
  const Reply reply = api().answer({.method = "GET", .target = "/v1/point?model=a%0A%22b"});
  EXPECT_EQ(reply.body, "{\"error\":\"no model named \\\"a\\n\\\"b\\\"\"}");
}

}  // namespace
}  // namespace zolvek::serve
