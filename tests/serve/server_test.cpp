// The started zolvek-serve through HTTP on 127.0.0.1: its answers, each of
// its limits (the status, then a right answer from the same server), its
// drain on SIGTERM, its access log and its failures at start.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "example_grid.h"
#include "server_process.h"
#include "support/gtx.h"
#include "support/shortest.h"

namespace zolvek::serve_test {
namespace {

// The one request that the polling, the limit tests and the log test share. expect_answers repeats
// its coordinates in the body it expects, and the log test looks for "40.5" in the log, so all
// three change together.
constexpr std::string_view POINT = "/v1/point?model=es&lat=40.5&lon=-5.25";

using test_support::shortest;

// The point asked for until its status passes `wanted`: the server may take
// a moment to see a connection close or a place taken or given back.
template <typename Wanted>
std::optional<Connection::Response> ask_until(const Server& server, Wanted wanted) {
  // Each try is a fresh connection, with no pause between tries. A connection closed without an
  // answer counts as not yet. When the tries run out the last reply is returned all the same, so
  // callers check its status again.
  std::optional<Connection::Response> reply;
  for (int tries = 0; tries < 10000 && (!reply || !wanted(reply->status)); ++tries) {
    reply = server.ask(get(POINT));
  }
  return reply;
}

// Only 503 keeps the polling going: another wrong status, 404 say, ends it at once and then fails
// the caller's check for 200.
bool served(int status) {
  return status != 503;
}

// The server answers a point right: what every limit test asks after its refusal.
void expect_answers(const Server& server) {
  // The assertion below returns from this helper alone; the calling test is marked failed but goes
  // on.
  const auto reply = server.ask(get(POINT));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  // The expected value is computed in the test process from the same grid file. The point must lie
  // where the grid has a value, since the optional is dereferenced. Comparing the whole body also
  // fixes the order of the fields and the shortest form of the numbers.
  const auto value = example_value(40.5, -5.25);
  EXPECT_EQ(reply->body, "{\"lat\":40.5,\"lon\":-5.25,\"value\":" + shortest(*value) + "}");
}

TEST(Serve, AnswersEveryRouteOnOneKeptConnection) {
  const Server server(example_grid(), {"--threads", "2"});
  ASSERT_NE(server.port(), 0);
  Connection connection(server.port());
  std::string body = R"({"lat":[40.5,50,41.2],"lon":[-5.25,0,1.5]})";
  // All three requests go out before any answer is read, so the answers must come back in the
  // order of the requests. receive() keeps bytes beyond one response for the next call, so it does
  // not matter how the answers are split on the wire.
  connection.send(get("/v1/models") + get(POINT) + post("/v1/points?model=es", body));
  const auto models = connection.receive();
  const auto point = connection.receive();
  const auto points = connection.receive();
  ASSERT_TRUE(models && point && points);
  EXPECT_EQ(models->status, 200);
  EXPECT_EQ(models->header("Content-Type"), "application/json");
  EXPECT_NE(models->body.find("\"name\":\"es\""), std::string::npos);
  EXPECT_EQ(point->status, 200);
  // The second point, 50,0, has no value and is answered null in its own place, so the values
  // still line up with the points sent.
  EXPECT_EQ(points->body, "{\"value\":[" + shortest(*example_value(40.5, -5.25)) + ",null," +
                              shortest(*example_value(41.2, 1.5)) + "]}");
}

// Model files of other geometries, each with the --orders and --geometry
// given before it, a σ model beside one, and the answers of a CSV body.
TEST(Serve, ServesModelFilesWithTheirOrdersGeometryAndSigma) {
  const Folder folder("zolvek-serve-models");
  // South-west corner 10,20, steps 0.25 and 0.5, 6 rows and 8 columns. The last node is at
  // latitude 10 + 5 * 0.25 = 11.25 and longitude 20 + 7 * 0.5 = 23.5, the extent expected below; 6
  // * 8 = 48 is the length of sigma.
  const GtxGeometry plane{10.0, 20.0, 0.25, 0.5, 6, 8};
  std::vector<float> values, sigma(48, 0.25F);
  for (int j = 0; j < plane.rows; ++j) {
    // Rows run from the south with the column changing fastest. The values are a plane, so a
    // spline through them gives the plane back and the answer can be worked out by hand.
    for (int i = 0; i < plane.columns; ++i) values.push_back(static_cast<float>(2 * i - 3 * j));
  }
  write_gtx(folder.path() / "plane.gtx", plane, values);
  write_gtx(folder.path() / "sigma.gtx", plane, sigma);
  // Twelve bare numbers say nothing of their shape; --geometry 4,3,0,0,1 makes them 4 columns by 3
  // rows from 0,0 at step 1.
  write_file(folder.path() / "small.dat", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n");
  // The order of the arguments matters: --orders 4,2 reaches only plane, and the later 2,2 only
  // small, while es, put first by launch(), keeps 3,3. --sigma goes by the model's name and may
  // stand before its -g.
  const Server server(
      example_grid(),
      {"--sigma", "plane=" + (folder.path() / "sigma.gtx").string(), "--orders", "4,2", "-g",
       "plane=" + (folder.path() / "plane.gtx").string(), "--geometry", "4,3,0,0,1", "--orders",
       "2,2", "-g", "small=" + (folder.path() / "small.dat").string()});
  ASSERT_NE(server.port(), 0);
  const auto models = server.ask(get("/v1/models"));
  ASSERT_TRUE(models);
  // The es entry is looked for in two pieces that skip its extent, size and spacing; the other two
  // entries are matched whole.
  for (const char* part :
       {"{\"name\":\"es\",\"source\":\"ZOLVEK.dat\"",
        "\"orders\":[3,3],\"global\":false,"
        "\"sigma\":false}",
        "{\"name\":\"plane\",\"source\":\"plane.gtx\",\"extent\":{\"lat_min\":10,\"lat_max\":"
        "11.25,\"lon_min\":20,\"lon_max\":23.5},\"columns\":8,\"rows\":6,\"spacing\":{\"lat\":"
        "0.25,\"lon\":0.5},\"orders\":[4,2],\"global\":false,\"sigma\":true}",
        "{\"name\":\"small\",\"source\":\"small.dat\",\"extent\":{\"lat_min\":0,\"lat_max\":2,"
        "\"lon_min\":0,\"lon_max\":3},\"columns\":4,\"rows\":3,\"spacing\":{\"lat\":1,\"lon\":1},"
        "\"orders\":[2,2],\"global\":false,\"sigma\":false}"}) {
    EXPECT_NE(models->body.find(part), std::string::npos) << part << "\n" << models->body;
  }
  EXPECT_EQ(models->body.find(folder.path().string()), std::string::npos);  // base names only
  const auto point = server.ask(get("/v1/point?model=plane&lat=11&lon=21"));
  ASSERT_TRUE(point);
  // Latitude 11 is row (11 - 10) / 0.25 = 4 and longitude 21 is column (21 - 20) / 0.5 = 2, so the
  // value is 2 * 2 - 3 * 4 = -8. Sigma is 0.25 at every node.
  EXPECT_EQ(point->body, "{\"lat\":11,\"lon\":21,\"value\":-8,\"sigma\":0.25}");
  // Orders 2,2 interpolate linearly: node (column i, row j) holds 1 + i + 4 j.
  const auto small = server.ask(post("/v1/points?model=small", "lat;lon\n1.5;0.5\n", "text/csv"));
  ASSERT_TRUE(small);
  EXPECT_EQ(small->status, 200);
  EXPECT_EQ(small->header("Content-Type"), "text/csv");
  // Longitude 0.5 is i and latitude 1.5 is j: 1 + 0.5 + 4 * 1.5 = 7.5. The body came with
  // semicolons; the answer has commas.
  EXPECT_EQ(small->body, "lat,lon,value\n1.5,0.5,7.5\n");
}

// A CSV body is answered byte for byte as zolvek --format csv answers the
// same lines with the same options: heights, deflection, σ and the fields
// passed through.
TEST(Serve, ACsvBodyIsAnsweredAsTheToolAnswersIt) {
  const Folder folder("zolvek-serve-csv");
  const GtxGeometry geometry{40.0, -10.0, 0.5, 0.5, 6, 8};
  std::vector<float> values, sigma;
  for (int k = 0; k < 48; ++k) {
    values.push_back(static_cast<float>(50.0 + 3.0 * std::sin(0.7 * k)));
    sigma.push_back(static_cast<float>(0.05 + 0.02 * std::cos(1.3 * k)));
  }
  write_gtx(folder.path() / "geoid.gtx", geometry, values);
  write_gtx(folder.path() / "sigma.gtx", geometry, sigma);
  // The geoid covers latitudes 40 to 42.5 and longitudes -10 to -6.5, so station "outside" has no
  // value and station C lies right on the eastern edge.
  const std::string body =
      "lat,lon,h,station\n40.5,-9.25,100,A\n41.7,-7.1,250.5,B\n39,0,1,outside\n42.25,-6.5,3,C\n";
  write_file(folder.path() / "points.csv", body);
  const Server server(example_grid(),
                      {"-g", "geoid=" + (folder.path() / "geoid.gtx").string(), "--sigma",
                       "geoid=" + (folder.path() / "sigma.gtx").string()});
  ASSERT_NE(server.port(), 0);
  // The query mirrors the tool's options below: height for --height, deflection for --deflection,
  // columns for -c. A change to one side needs the same change on the other.
  const auto served = server.ask(
      post("/v1/points?model=geoid&height=h2H&deflection=1&columns=1,2,3", body, "text/csv"));
  ASSERT_TRUE(served);
  ASSERT_EQ(served->status, 200) << served->body;
  const Outcome tool =
      run_child({.argv = {ZOLVEK_TOOL, "-g", "geoid.gtx", "--sigma", "sigma.gtx", "-i",
                          "points.csv", "-o", "-", "--format", "csv", "--header", "-c", "1,2,3",
                          "--height", "h2H", "--deflection"},
                 .folder = folder.path(),
                 .captures = folder.path()});
  ASSERT_EQ(tool.status, 0) << tool.err;
  EXPECT_EQ(served->body, tool.out);
  // Equal outputs could both have lost the extra column; this shows that it really was passed
  // through.
  EXPECT_NE(tool.out.find(",station\n"), std::string::npos) << tool.out;
}

TEST(Serve, EveryErrorStatusLeavesTheServerAnswering) {
  // The limits are set low so that small requests pass them: 1001 spaces are one byte over, and
  // the three-point body is far below 1000 bytes, so its 413 can come only from the count of
  // points.
  const Server server(example_grid(), {"--max-body", "1000", "--max-points", "2"});
  ASSERT_NE(server.port(), 0);
  struct Case {
    std::string request;
    int status;
  };
  const Case cases[] = {
      {get("/v1/nothing"), 404},
      {get("/v1/point?model=none&lat=1&lon=1"), 404},
      {"DELETE /v1/models HTTP/1.1\r\nHost: t\r\n\r\n", 405},
      {get("/v1/point?model=es&lat=Infinity&lon=1"), 400},
      {post("/v1/points?model=es", std::string(1001, ' ')), 413},
      {post("/v1/points?model=es", R"({"lat":[1,2,3],"lon":[1,2,3]})"), 413},
      {"GET /v1/models HTTP/1.1\r\nX: " + std::string(9000, 'x') + "\r\n\r\n", 431},
      {"GARBAGE\r\n\r\n", 400},
      {"GET /v1/models HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
  };
  for (const Case& c : cases) {
    // Each case has its own connection, so one that the server closes after a malformed request
    // does not affect the next.
    const auto reply = server.ask(c.request);
    ASSERT_TRUE(reply) << c.request.substr(0, 60);
    EXPECT_EQ(reply->status, c.status) << c.request.substr(0, 60);
    EXPECT_TRUE(reply->body.starts_with("{\"error\":")) << reply->body;
    if (c.status == 405) {
      EXPECT_EQ(reply->header("Allow"), "GET");
    }
  }
  expect_answers(server);
}

TEST(Serve, ConnectionsPastTheLimitGet503) {
  const Server server(example_grid(), {"--max-connections", "1"});
  ASSERT_NE(server.port(), 0);
  {
    // The block sets how long the place is held: the destructor closes the socket at its end, and
    // the polling after it covers the time the server takes to notice.
    Connection held(server.port());
    held.send(get("/v1/models"));
    ASSERT_TRUE(held.receive());  // accepted and counted
    const auto refused = server.ask(get(POINT));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_EQ(refused->body, "{\"error\":\"too many connections\"}");
  }
  // The held connection gone, the next is served.
  const auto reply = ask_until(server, served);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
}

// With one worker and no queue, a request whose large answer is not taken
// holds the only place: the next request gets 503 until it is taken.
TEST(Serve, BusyWorkersAndAFullQueueGive503) {
  // The request has exactly the 2000000 points allowed, so it is accepted, not refused with 413.
  const Server server(example_grid(),
                      {"--threads", "1", "--queue", "0", "--max-points", "2000000"});
  ASSERT_NE(server.port(), 0);
  std::string lat = "[", lon = "[";
  for (int k = 0; k < 2000000; ++k) {
    // The two lists come to about 22 MB, 5 bytes a latitude and 6 a longitude. No --max-body is
    // given, so the server's default must admit that much.
    lat += k ? ",40.5" : "40.5";
    lon += k ? ",-5.25" : "-5.25";
  }
  // The small receive buffer is set before connecting and nothing is read yet, so the answer
  // cannot drain into this side's socket and the worker stays held while writing it.
  Connection slow(server.port(), 4096);
  slow.send(post("/v1/points?model=es", R"({"lat":)" + lat + R"(],"lon":)" + lon + "]}"));
  // The first tries may still be served, before the large request has taken the worker, so the
  // test waits for the 503.
  const auto busy = ask_until(server, [](int status) { return status == 503; });
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->status, 503);
  EXPECT_EQ(busy->body, "{\"error\":\"every worker is busy and the queue is full\"}");
  // Reading the answer to its end is what lets the worker go; the place may come free a moment
  // later, hence the polling after it.
  const auto taken = slow.receive();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->status, 200);
  const auto reply = ask_until(server, served);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
}

TEST(Serve, ASlowClientIsCutOff) {
  const Server server(example_grid(), {"--timeout", "1"});
  ASSERT_NE(server.port(), 0);
  Connection slow(server.port());
  // The headers stop in the middle of a line, so the request is never complete and only the
  // timeout can end the wait.
  slow.send("GET /v1/models HTTP/1.1\r\nHost:");
  EXPECT_FALSE(slow.receive());  // closed without an answer
  expect_answers(server);
}

TEST(Serve, SigtermLetsTheRequestInFlightFinishThenExits0) {
  Server server(example_grid());
  ASSERT_NE(server.port(), 0);
  // The drain must treat the two connections differently: the idle one is closed, the one with a
  // request begun is served to its end.
  Connection idle(server.port());
  Connection in_flight(server.port());
  // The headers alone, asking for a go-ahead: the server's 100 Continue says
  // that it has read them and given the request its place, so the signal
  // below finds the request in flight, its body still to come.
  const std::string body = R"({"lat":[40.5],"lon":[-5.25]})";
  in_flight.send(
      "POST /v1/points?model=es HTTP/1.1\r\nHost: test\r\nExpect: 100-continue\r\n"
      "Content-Type: application/json\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n");
  // receive() returns an interim answer without looking for a body, which leaves the final answer
  // to the second call.
  const auto go_ahead = in_flight.receive();
  ASSERT_TRUE(go_ahead);
  ASSERT_EQ(go_ahead->status, 100);
  // A first answer on a kept connection proves the server took it in.
  idle.send(get("/v1/models"));
  ASSERT_TRUE(idle.receive());
  ::kill(server.pid(), SIGTERM);
  // Draining once new connections are refused.
  for (int tries = 0; tries < 3000 && Connection(server.port()).connected(); ++tries) {
    // Each check of the loop opens a probe connection and closes it at once; the first one refused
    // ends the loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // This waits in recv until the close. It stands before the body is sent, so the idle connection
  // must close while the other request is still unfinished.
  EXPECT_TRUE(idle.closed_by_server());
  in_flight.send(body);
  const auto reply = in_flight.receive();
  // Signal 0 delivers nothing, so this only waits for the exit that SIGTERM began. It runs before
  // the reply is checked so that a failure can print the server's log.
  const Outcome ended = server.stop(0);
  ASSERT_TRUE(reply) << ended.err;
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->header("Connection"), "close");
  EXPECT_TRUE(ended.exited);
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_NE(ended.err.find("127.0.0.1 POST /v1/points 200 "), std::string::npos) << ended.err;
}

TEST(Serve, LogsOneLinePerRequestWithoutTheQuery) {
  Server server(example_grid());
  ASSERT_NE(server.port(), 0);
  ASSERT_TRUE(server.ask(get(POINT)));
  // The encoded newline must be logged as it was sent, not decoded, or one request would fill two
  // lines.
  ASSERT_TRUE(server.ask(get("/x%0Ay?lat=secret")));
  // The escape takes in every hex digit after the x, so \x01b is the single control byte 0x1B.
  ASSERT_TRUE(server.ask(get("/a\x01b?lat=secret")));  // refused by the parser: 400
  // SIGINT too must end the run with status 0. The log is read only after the exit, when it is
  // complete.
  const Outcome ended = server.stop(SIGINT);
  EXPECT_EQ(ended.status, 0);
  EXPECT_NE(ended.err.find("zolvek-serve: 127.0.0.1 GET /v1/point 200 "), std::string::npos);
  EXPECT_NE(ended.err.find("zolvek-serve: 127.0.0.1 GET /x%0Ay 404 "), std::string::npos)
      << ended.err;
  // A request the parser refused has a dash in place of its method and its path.
  EXPECT_NE(ended.err.find("zolvek-serve: 127.0.0.1 - - 400 "), std::string::npos) << ended.err;
  EXPECT_EQ(ended.err.find("secret"), std::string::npos);
  EXPECT_EQ(ended.err.find("40.5"), std::string::npos);
}

TEST(Serve, FailuresAtStartEndTheRunBeforeListening) {
  const Folder captures("zolvek-serve-start");
  const std::string missing = (captures.path() / "none.dat").string();
  const Outcome no_grid =
      run_child({.argv = {ZOLVEK_SERVE, "-g", "a=" + missing, "--listen", "127.0.0.1:0"},
                 .captures = captures.path()});
  EXPECT_EQ(no_grid.status, 29);
  // The whole of stderr is compared, so a line saying that the server is listening would fail the
  // test as well.
  EXPECT_EQ(no_grid.err, "zolvek: severe (29): file not found, unit 1, file " + missing + "\r\n");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string says;
  };
  const std::string grid = "es=" + example_grid().string();
  // Status 2 is for a wrong command line, 29 for a file not found, 1 for an address that cannot be
  // listened on. The sigma for the unknown model x names a missing file and still gives 2, so
  // names are checked before that file is opened.
  const Case cases[] = {
      {{}, 2, "no model given"},
      {{"-g", "bad/name=x"}, 2, "takes NAME=FILE"},
      {{"-g", grid, "-g", grid}, 2, "the model name \"es\" is given twice"},
      {{"-g", grid, "--listen", "localhost"}, 2, "takes ADDR:PORT"},
      {{"-g", grid, "--threads", "0"}, 2, "takes a whole number from 1 to 1024"},
      {{"-g", grid, "--sigma", "x=" + missing}, 2, "--sigma \"x=" + missing + "\": no -g gives"},
      {{"-g", grid, "--sigma", "es=a", "--sigma", "es=b"}, 2, "is given --sigma twice"},
      {{"--orders", "1,3", "-g", grid}, 2, "--orders: the orders must be KX,KY"},
      {{"--geometry", "4,3", "-g", grid}, 2, "--geometry: "},
      {{"-g", grid, "--sigma", "es=" + missing}, 29, "file not found, unit 1, file " + missing},
      {{"-g", grid, "--listen", "256.0.0.1:80"}, 1, "cannot listen on 256.0.0.1:80"},
  };
  for (const Case& c : cases) {
    // The command line is built here and not by Server, whose launch() adds a -g of its own; the
    // empty case needs to have no model at all.
    std::vector<std::string> argv = {ZOLVEK_SERVE};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const Outcome run = run_child({.argv = argv, .captures = captures.path()});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  // A port already taken.
  const Server first(example_grid());
  // The system chose this port and the first server holds it to the end of the test, so the second
  // run is certain to find it taken.
  ASSERT_NE(first.port(), 0);
  const Outcome taken = run_child(
      {.argv = {ZOLVEK_SERVE, "-g", grid, "--listen", "127.0.0.1:" + std::to_string(first.port())},
       .captures = captures.path()});
  EXPECT_EQ(taken.status, 1);
  EXPECT_NE(taken.err.find("cannot listen on 127.0.0.1:"), std::string::npos) << taken.err;
}

}  // namespace
}  // namespace zolvek::serve_test
