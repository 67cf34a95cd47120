// End-to-end benchmark of the zolvek executable, file to file.
//
// Generates a grid and query files (8 decimals, 98 % inside the window),
// then runs, each as a child process pinned to one core:
//   startup       zolvek with an empty Input.dat (grid load and model build)
//   zolvek/N      zolvek on N queries
//   paired/N      the floor (the same query reading and answer formatting
//                 without the grid, the model and the evaluation) and zolvek
//                 on N queries, one right after the other in each iteration
// and prints the figures against their targets. The ratio to the floor is
// the median of the ratios of the pairs, so that a change in the machine's
// load between runs moves both sides of a ratio alike. Wall time is measured around
// the child; peak memory is the child's maximum resident set (wait4).
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr long SMALL = 1'000'000;
constexpr long LARGE = 10'000'000;

fs::path work_dir;

struct Measure {
  double seconds;
  double peak_mb;
};

// Every measured run of every case, by case name.
std::map<std::string, std::vector<Measure>> measures;

fs::path data_dir(long queries) {
  if (queries == 0) return work_dir / "empty";
  return work_dir / ("queries-" + std::to_string(queries));
}

// Runs a program in a folder with its standard streams on /dev/null; exits on failure.
// A former Output.dat is removed first, so that no run pays for cutting a large one.
// The child is spawned without copying this process (it inherits the one core
// that this process is pinned to), so the time is the program's own.
Measure run_in(const char* program, const fs::path& dir, bool quiet = true) {
  fs::remove(dir / "Output.dat");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  char* const argv[] = {const_cast<char*>(program), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::fprintf(stderr, "bench_tool: cannot start %s\n", program);
    std::exit(1);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_tool: %s failed in %s (status %d)\n", program, dir.c_str(), status);
    std::exit(1);
  }
  return {wall.count(), static_cast<double>(usage.ru_maxrss) / 1024.0};
}

void generate(long queries) {
  const fs::path dir = data_dir(queries);
  if (fs::exists(dir / "Input.dat")) return;
  std::string command = std::string(GENERATOR_EXE) + " " + dir.string();
  if (queries > 0) command += " --queries " + std::to_string(queries);
  if (std::system(command.c_str()) != 0) std::exit(1);
  if (queries == 0) std::fclose(std::fopen((dir / "Input.dat").c_str(), "w"));
}

// The name of a case: program and number of queries.
std::string case_name(const char* program, long queries) {
  return std::string(program) + "/" + std::to_string(queries);
}

void record(benchmark::State& state, const std::string& name, const Measure& m) {
  state.SetIterationTime(m.seconds);
  measures[name].push_back(m);
}

void BM_Startup(benchmark::State& state) {
  for (auto _ : state) record(state, "startup", run_in(ZOLVEK_EXE, data_dir(0)));
  state.counters["peak_MB"] = measures["startup"].back().peak_mb;
}

void BM_Queries(benchmark::State& state, const char* program, const char* name) {
  const long queries = state.range(0);
  const std::string key = case_name(name, queries);
  for (auto _ : state) record(state, key, run_in(program, data_dir(queries)));
  state.SetItemsProcessed(state.iterations() * queries);
  state.counters["peak_MB"] = measures[key].back().peak_mb;
}

// Each iteration runs both programs, in turns first, so that neither always
// meets the caches the other left.
void BM_Paired(benchmark::State& state) {
  const long queries = state.range(0);
  const std::string tool = case_name("zolvek", queries);
  const std::string floor = case_name("floor", queries);
  bool floor_first = true;
  for (auto _ : state) {
    Measure floor_run{};
    Measure tool_run{};
    if (floor_first) floor_run = run_in(FLOOR_EXE, data_dir(queries));
    tool_run = run_in(ZOLVEK_EXE, data_dir(queries));
    if (!floor_first) floor_run = run_in(FLOOR_EXE, data_dir(queries));
    floor_first = !floor_first;
    measures[floor].push_back(floor_run);
    measures[tool].push_back(tool_run);
    state.SetIterationTime(floor_run.seconds + tool_run.seconds);
  }
  state.counters["peak_MB"] = measures[tool].back().peak_mb;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

// The median of tool / floor over the pairs of runs.
double median_ratio(const std::string& tool, const std::string& floor) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < measures[tool].size() && i < measures[floor].size(); ++i)
    ratios.push_back(measures[tool][i].seconds / measures[floor][i].seconds);
  return median(ratios);
}

double best_seconds(const std::string& name) {
  double best = 1e300;
  for (const Measure& m : measures[name]) best = std::min(best, m.seconds);
  return best;
}

double median_seconds(const std::string& name) {
  std::vector<double> s;
  for (const Measure& m : measures[name]) s.push_back(m.seconds);
  return median(s);
}

double peak_mb(const std::string& name) {
  double peak = 0;
  for (const Measure& m : measures[name]) peak = std::max(peak, m.peak_mb);
  return peak;
}

void line(const char* what, double value, const char* unit, const char* target, bool met) {
  std::printf("  %-38s %10.3f %-10s target %-12s %s\n", what, value, unit, target,
              met ? "met" : "MISSED");
}

void summary() {
  const std::string tool_large = case_name("zolvek", LARGE);
  const std::string tool_small = case_name("zolvek", SMALL);
  const std::string floor_large = case_name("floor", LARGE);
  const double startup_ms = median_seconds("startup") * 1e3;
  const double rate = LARGE / best_seconds(tool_large) / 1e6;
  const double floor_rate = LARGE / best_seconds(floor_large) / 1e6;
  const double ratio = median_ratio(tool_large, floor_large);
  std::printf(
      "\nzolvek, file to file, one core (rates: best run; startup: median; ratio: median of the "
      "pairs)\n");
  line("startup, empty Input.dat", startup_ms, "ms", "<= 10 ms", startup_ms <= 10.0);
  line("throughput, 10M queries", rate, "M/s", ">= 6 M/s", rate >= 6.0);
  line("floor (read + format, no evaluation)", floor_rate, "M/s", "", true);
  line("tool / floor, 10M queries", ratio, "", "<= 1.30", ratio <= 1.30);
  line("peak memory, startup", peak_mb("startup"), "MB", "<= 50 MB", peak_mb("startup") <= 50);
  line("peak memory, 1M queries", peak_mb(tool_small), "MB", "<= 50 MB", peak_mb(tool_small) <= 50);
  line("peak memory, 10M queries", peak_mb(tool_large), "MB", "<= 50 MB",
       peak_mb(tool_large) <= 50);
}

}  // namespace

// Pins this process, and so every child, to the core it runs on.
void pin_to_one_core() {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(static_cast<int>(::sched_getcpu()), &one);
  ::sched_setaffinity(0, sizeof one, &one);
}

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  pin_to_one_core();
  const char* dir = std::getenv("ZOLVEK_BENCH_DIR");
  work_dir = dir != nullptr ? fs::path(dir) : fs::temp_directory_path() / "zolvek-bench-tool";
  std::printf("data in %s\n", work_dir.c_str());
  for (long queries : {0L, SMALL, LARGE}) generate(queries);

  // A first run with its streams shown warms the page cache and shows any failure;
  // every query must have its 37-byte answer record.
  run_in(ZOLVEK_EXE, data_dir(SMALL), false);
  if (fs::file_size(data_dir(SMALL) / "Output.dat") != 37u * SMALL) {
    std::fprintf(stderr, "bench_tool: Output.dat does not hold one answer per query\n");
    return 1;
  }

  benchmark::RegisterBenchmark("startup", BM_Startup)
      ->UseManualTime()
      ->Iterations(30)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("zolvek", BM_Queries, ZOLVEK_EXE, "zolvek")
      ->Arg(SMALL)
      ->UseManualTime()
      ->Iterations(5)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("paired", BM_Paired)
      ->Arg(LARGE)
      ->UseManualTime()
      ->Iterations(7)
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  summary();
  return 0;
}
