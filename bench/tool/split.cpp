// The query tool's work per record, in memory: the same stages as the tool
// (records/read/blocks.h, tool::answer_batch's parts) on the queries of an
// Input.dat held in memory, each stage timed alone over all of them, best of
// rounds. Prints nanoseconds per record for reading, evaluating and
// formatting. Argument: the folder with ZOLVEK.dat and Input.dat.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "records/io/units.h"
#include "records/read/blocks.h"
#include "records/write/answer_format.h"
#include "spline/spline.h"
#include "spline/surface.h"
#include "tool/tool.h"

namespace {

using namespace zolvek;
// Times the stages of answering queries one after another on data held in memory: text to LAT and
// LON, coordinates to VAL, and all three to output characters. Loading, fitting and allocating the
// large arrays stay outside the timings. Reading has to come first, since it sets the record count
// by which every stage is divided and to which the later arrays are sized. Each stage works on
// what the one before left in the shared arrays.
constexpr std::size_t MOST = 2'000'000;  // queries taken from Input.dat
constexpr int ROUNDS = 7;

// `records` is read behind each round: the reading stage counts them.
template <typename Stage>
double best_ns_per_record(const std::size_t& records, Stage stage) {
  // Larger than any real timing, so the first round that counts records replaces it. The minimum
  // is kept because other load on the machine can only lengthen a round.
  double best = 1e300;
  for (int r = 0; r < ROUNDS; ++r) {
    const auto start = std::chrono::steady_clock::now();
    stage();
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count() / static_cast<double>(records));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || ::chdir(argv[1]) != 0) {
    std::fprintf(stderr, "usage: zolvek-split FOLDER\n");
    return 2;
  }
  int nx = grid::TOOL.NX, ny = grid::TOOL.NY, kx = tool::KX, ky = tool::KY;
  grid::INICIO(nx, ny, grid::TOOL.LAT0, grid::TOOL.LON0, grid::TOOL.STEP);
  spline::INTERPOL_2D(nx, ny, kx, ky);
  const grid::Window window =
      grid::window(nx, ny, grid::TOOL.LAT0, grid::TOOL.LON0, grid::TOOL.STEP);
  // Only sizes and orders are passed here, so the coefficients come from what the calls above
  // stored; their order must stay.
  const spline::Surface surface = spline::Surface::stored(nx, ny, kx, ky);

  std::ifstream file("Input.dat", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::size_t cut = 0;
  // Each pass moves cut just behind the next line feed: for two lines of three characters, each
  // with its line feed, it goes 0, 4, 8.
  for (std::size_t n = 0; n < MOST && cut < text.size(); ++n) cut = text.find('\n', cut) + 1;
  text.resize(cut);
  text.append(64, '\n');  // room for the shapes' look-ahead, as in a block
  // Taken after the append, which may move the text; it leaves the padding out of the records to
  // read.
  const char* const end = text.data() + cut;

  std::vector<double> LAT(MOST), LON(MOST);
  std::size_t records = 0;
  const double reading = best_ns_per_record(records, [&] {
    records::RecordShapes<records::QueryShape> shapes;
    const char* p = text.data();
    // Every round starts again from the front, otherwise the count would add up over the rounds
    // and run past the arrays.
    records = 0;
    while (p < end) {
      // Near MOST the batch shrinks to the elements left, so the spans stay within LAT and LON.
      const std::size_t room = std::min(records::RUN_BATCH, MOST - records);
      const records::PlainRun run =
          records::plain_run(p, end, std::span(LAT).subspan(records, room),
                             std::span(LON).subspan(records, room), shapes);
      // Nothing was taken at p, so another pass would not advance. The count then covers only the
      // records ahead of this place.
      if (run.count == 0) break;
      records += run.count;
      p = run.end;
    }
  });
  // The same records by the plain-record path alone, for comparison.
  const double reading_plain = best_ns_per_record(records, [&] {
    // Relies on the count from the reading stage and leaves it as it is; LAT and LON are written
    // again in the same places.
    const char* p = text.data();
    std::array<double, 2> query;
    for (std::size_t n = 0; n < records; ++n) {
      p = records::read_plain_record(p, end, std::span<double, 2>(query));
      LAT[n] = query[0];
      LON[n] = query[1];
    }
  });
  if (records == 0) {
    std::fprintf(stderr, "zolvek-split: no plain query in Input.dat\n");
    return 1;
  }
  LAT.resize(records);
  LON.resize(records);

  std::vector<float> VAL(records);
  const double evaluating = best_ns_per_record(records, [&] {
    // A new hint each round, so that no round profits from where the last one ended.
    spline::SearchHint hint;
    std::array<double, tool::ANSWER_BATCH> x, y, value;
    std::array<std::size_t, tool::ANSWER_BATCH> inside;
    for (std::size_t done = 0; done < records; done += tool::ANSWER_BATCH) {
      const std::size_t n = std::min(tool::ANSWER_BATCH, records - done);
      std::size_t k = 0;
      for (std::size_t i = 0; i < n; ++i) {
        VAL[done + i] = tool::OUT_OF_WINDOW;
        if (window.takes_query(LAT[done + i], LON[done + i])) {
          x[k] = LON[done + i];
          y[k] = LAT[done + i];
          // Points in the window are packed to the front and inside keeps their record numbers. If
          // the second of three lies outside, k is 2, inside holds done and done + 2, and value[1]
          // goes to VAL[done + 2]; the second keeps OUT_OF_WINDOW.
          inside[k++] = done + i;
        }
      }
      surface.values(std::span(x).first(k), std::span(y).first(k), std::span(value).first(k), hint);
      for (std::size_t j = 0; j < k; ++j) VAL[inside[j]] = static_cast<float>(value[j]);
    }
  });

  // Room for every answer with its record end, allocated once and overwritten by each round.
  std::vector<char> out(records * (tool::ANSWER_LENGTH + records::RECORD_END.size()));
  const double formatting = best_ns_per_record(records, [&] {
    records::answer_format::put_answers(out.data(), LAT, LON, VAL, records::RECORD_END);
  });

  // The targets are only printed beside the figures; missing one does not change the exit status.
  std::printf("in memory, %zu queries, best of %d (ns per record):\n", records, ROUNDS);
  std::printf("  reading    %6.2f   target <= 8\n", reading);
  std::printf("  (reading by the plain-record path alone %.2f)\n", reading_plain);
  std::printf("  evaluating %6.2f   target <= 10\n", evaluating);
  std::printf("  formatting %6.2f   target <= 8\n", formatting);
  return 0;
}
