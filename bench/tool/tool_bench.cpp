// End-to-end benchmark of the zolvek executable, file to file.
//
// Generates a grid and query files (8 decimals, 98 % inside the window),
// then runs as child processes, side by side in rounds on the same 10 M
// queries (each round runs every program once, in turns, so that a change of
// the shared machine's load moves them alike):
//   zolvek/T      zolvek with ZOLVEK_THREADS=T for 1, 2, 4, 8 and all cores
//   pipe/T        the same as a filter, pipe to pipe, on 1 and all cores:
//                 cat Input.dat | zolvek -t T -i - -o - > Output.dat
//   floor         the external floor: from_chars and exact integer formatting,
//                 a constant value, no evaluation, one core (floor.cpp)
//   write-limit   the same number of 37-byte records written with the same
//                 file handling and no work (write_limit.cpp)
//   awk           a general-purpose peer, when installed: awk's printf of the
//                 same fields around the same constant (one run)
// and zolvek's startup (empty Input.dat, 30 runs), and, on the mixes of
// queries with blank records, lone commas and comments (run_mixes), the time
// on 2, 4 and all threads against the time on one (ZOLVEK_BENCH_PART=mixes
// runs these alone). It prints the figures
// against their targets and writes them as JSON (ZOLVEK_BENCH_JSON, default
// bench-tool.json in the data folder), from which docs/plot_performance.py
// draws the figures. Wall time is measured around the child; peak memory is
// the child's maximum resident set (wait4).
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr long LARGE = 10'000'000;

fs::path work_dir;

struct Measure {
  double seconds;
  double peak_mb;
};

fs::path data_dir(long queries) {
  if (queries == 0) return work_dir / "empty";
  return work_dir / ("queries-" + std::to_string(queries));
}

// Runs a program in a folder with its standard streams on /dev/null; exits on failure.
// A former Output.dat is removed first, so that no run pays for cutting a large one.
// The child is spawned without copying this process (it inherits the one core
// affinity of this process), so the time is the program's own.
Measure run_in(const char* program, const fs::path& dir, bool quiet = true,
               const std::vector<std::string>& env = {}, int pipe_threads = 0,
               const std::vector<std::string>& args = {}) {
  fs::remove(dir / "Output.dat");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  if (std::string_view(program) == "awk") {
    words = {"/bin/sh", "-c",
             "awk '{printf \"%11.8f   %12.8f   %6.3f\\r\\n\", $1, $2, 12.345}' Input.dat "
             "> Output.dat"};
  }
  if (pipe_threads > 0) {
    words = {"/bin/sh", "-c",
             "cat Input.dat | " + std::string(program) + " -t " + std::to_string(pipe_threads) +
                 " -i - -o - > Output.dat"};
  }
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = env;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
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

// The mixes of records that the workers cannot take alone, made of the
// first queries of the large file: each query followed by a blank record, by
// a lone comma (whose read takes the next record's first number) or by a
// comment; every 20,000 queries 20,000 blank records and then a comment, a
// slash or a lone comma in turn; every 400,000 queries 300,000 blank records
// in a row; one query and 300,000 blank records. Comments are passed over
// with any option (here -i).
struct Mix {
  const char* name;
  long queries;
  std::string (*after)(long query);  // what follows the query
  bool filter;                       // run with an option
};

std::string blank_runs(long query) {
  static const char* const ENDS[] = {"# c\n", "41 /\n", "41,\n"};
  if (query % 20'000 != 19'999) return {};
  return std::string(20'000, '\n') + ENDS[query / 20'000 % 3];
}

const Mix MIXES[] = {
    {"blank", 2'000'000, [](long) { return std::string("\n"); }, false},
    {"comma", 2'000'000, [](long) { return std::string(",\n"); }, false},
    {"comment", 2'000'000, [](long) { return std::string("# c\n"); }, true},
    {"blank-runs", 2'000'000, blank_runs, true},
    {"300k-runs", 2'000'000,
     [](long query) { return std::string(query % 400'000 == 399'999 ? 300'000 : 0, '\n'); }, false},
    {"300k-alone", 1, [](long) { return std::string(300'000, '\n'); }, false},
};

fs::path mix_dir(const Mix& mix) {
  return work_dir / (std::string("mix-") + mix.name);
}

void generate_mixes() {
  for (const Mix& mix : MIXES) {
    const fs::path dir = mix_dir(mix);
    if (fs::exists(dir / "Input.dat")) continue;
    fs::create_directories(dir);
    fs::copy_file(data_dir(LARGE) / "ZOLVEK.dat", dir / "ZOLVEK.dat",
                  fs::copy_options::overwrite_existing);
    std::FILE* in = std::fopen((data_dir(LARGE) / "Input.dat").c_str(), "r");
    std::FILE* out = std::fopen((dir / "Input.dat").c_str(), "w");
    if (in == nullptr || out == nullptr) std::exit(1);
    char record[256];
    for (long n = 0; n < mix.queries && std::fgets(record, sizeof record, in) != nullptr; ++n) {
      std::fputs(record, out);
      std::fputs(mix.after(n).c_str(), out);
    }
    std::fclose(in);
    std::fclose(out);
  }
}

// Each mix on one thread and on 2, 4 and all threads, side by side in
// rounds: the time on T threads over the time on one (best of the rounds
// each).
struct MixRatio {
  const char* mix;
  int threads;
  double one_seconds, ratio;
};

std::vector<MixRatio> run_mixes(int rounds, int all) {
  generate_mixes();
  std::vector<int> counts = {1};
  for (int t : {2, 4, all})
    if (t <= all && std::find(counts.begin(), counts.end(), t) == counts.end()) counts.push_back(t);
  std::vector<MixRatio> ratios;
  for (const Mix& mix : MIXES) {
    const std::vector<std::string> args =
        mix.filter ? std::vector<std::string>{"-i", "Input.dat"} : std::vector<std::string>{};
    std::vector<double> best(counts.size(), 1e300);
    for (int r = 0; r < rounds; ++r) {
      for (std::size_t k = 0; k < counts.size(); ++k) {
        const std::vector<std::string> env = {"ZOLVEK_THREADS=" + std::to_string(counts[k])};
        best[k] = std::min(best[k], run_in(ZOLVEK_EXE, mix_dir(mix), true, env, 0, args).seconds);
      }
    }
    for (std::size_t k = 1; k < counts.size(); ++k)
      ratios.push_back({mix.name, counts[k], best[0], best[k] / best[0]});
  }
  return ratios;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

struct Program {
  std::string name;
  std::string exe;
  std::vector<std::string> env;
  int threads;  // 0: not zolvek
  std::vector<Measure> runs;
  int pipe_threads = 0;  // > 0: zolvek as a filter between two pipes
};

double rate(const Measure& m) {
  return LARGE / m.seconds / 1e6;
}

int cores() {
  cpu_set_t set;
  return ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

void line(const char* what, double value, const char* unit, const char* target, bool met) {
  std::printf("  %-44s %8.2f %-5s target %-22s %s\n", what, value, unit, target,
              met ? "met" : "MISSED");
}

void print_mixes(const std::vector<MixRatio>& ratios) {
  for (const MixRatio& r : ratios) {
    const std::string what = std::string("mix ") + r.mix + ", " + std::to_string(r.threads) +
                             " / 1 thread time (" + std::to_string(r.one_seconds).substr(0, 5) +
                             " s)";
    line(what.c_str(), r.ratio, "", "<= 1.2", r.ratio <= 1.2);
  }
}

}  // namespace

int main() {
  const char* dir = std::getenv("ZOLVEK_BENCH_DIR");
  work_dir = dir != nullptr ? fs::path(dir) : fs::temp_directory_path() / "zolvek-bench-tool";
  const char* rounds_setting = std::getenv("ZOLVEK_BENCH_ROUNDS");
  const int rounds = rounds_setting != nullptr ? std::max(1, std::atoi(rounds_setting)) : 5;
  std::printf("data in %s\n", work_dir.c_str());
  for (long queries : {0L, LARGE}) generate(queries);

  // A first run with its streams shown warms the page cache and shows any failure;
  // every query must have its 37-byte answer record.
  run_in(ZOLVEK_EXE, data_dir(LARGE), false);
  if (fs::file_size(data_dir(LARGE) / "Output.dat") != 37u * LARGE) {
    std::fprintf(stderr, "bench_tool: Output.dat does not hold one answer per query\n");
    return 1;
  }

  const int all = cores();
  // ZOLVEK_BENCH_PART=mixes runs the mixes alone.
  if (const char* part = std::getenv("ZOLVEK_BENCH_PART");
      part != nullptr && std::string_view(part) == "mixes") {
    std::printf("\nmixes, %d rounds side by side (best of the rounds each)\n", rounds);
    print_mixes(run_mixes(rounds, all));
    return 0;
  }

  std::vector<double> startup;
  double startup_peak = 0;
  for (int i = 0; i < 30; ++i) {
    const Measure m = run_in(ZOLVEK_EXE, data_dir(0));
    startup.push_back(m.seconds * 1e3);
    startup_peak = std::max(startup_peak, m.peak_mb);
  }

  std::vector<Program> programs;
  std::vector<int> counts;
  for (int t : {1, 2, 4, 8, all})
    if (t <= all && std::find(counts.begin(), counts.end(), t) == counts.end()) counts.push_back(t);
  for (int t : counts) {
    programs.push_back({"zolvek/" + std::to_string(t),
                        ZOLVEK_EXE,
                        {"ZOLVEK_THREADS=" + std::to_string(t)},
                        t,
                        {}});
  }
  for (int t : {1, all})
    programs.push_back({"pipe/" + std::to_string(t), ZOLVEK_EXE, {}, 0, {}, t});
  programs.push_back({"floor", FLOOR_EXE, {}, 0, {}});
  programs.push_back({"write-limit", WRITE_LIMIT_EXE, {}, 0, {}});
  for (int r = 0; r < rounds; ++r) {
    for (std::size_t k = 0; k < programs.size(); ++k) {
      Program& p = programs[(k + static_cast<std::size_t>(r)) % programs.size()];
      p.runs.push_back(run_in(p.exe.c_str(), data_dir(LARGE), true, p.env, p.pipe_threads));
    }
  }
  const std::vector<MixRatio> mix_ratios = run_mixes(rounds, all);

  const bool have_awk = std::system("command -v awk > /dev/null 2>&1") == 0;
  if (have_awk) {
    programs.push_back({"awk", "awk", {}, 0, {}});
    programs.back().runs.push_back(run_in("awk", data_dir(LARGE)));
  }

  auto find = [&](const std::string& name) -> const Program& {
    for (const Program& p : programs)
      if (p.name == name) return p;
    std::fprintf(stderr, "bench_tool: no %s\n", name.c_str());
    std::exit(1);
  };
  auto best = [](const Program& p) {
    double b = 0;
    for (const Measure& m : p.runs) b = std::max(b, rate(m));
    return b;
  };
  auto range = [](const Program& p) {
    std::vector<double> r;
    for (const Measure& m : p.runs) r.push_back(rate(m));
    std::sort(r.begin(), r.end());
    return std::make_pair(r.front(), r.back());
  };
  auto peak = [](const Program& p) {
    double b = 0;
    for (const Measure& m : p.runs) b = std::max(b, m.peak_mb);
    return b;
  };

  std::printf("\n10M queries, file to file, %d rounds side by side (M queries/s: best, range)\n",
              rounds);
  for (const Program& p : programs) {
    const auto [low, high] = range(p);
    std::printf("  %-14s %7.2f   (%.2f to %.2f)   peak %.1f MB\n", p.name.c_str(), best(p), low,
                high, peak(p));
  }
  const double one = best(find("zolvek/1"));
  const double floor_rate = best(find("floor"));
  const double limit = best(find("write-limit"));
  const Program& all_threads = find("zolvek/" + std::to_string(all));
  const double top = best(all_threads);
  const double startup_ms = median(startup);
  std::printf("\n");
  std::fflush(stdout);
  if (std::system((std::string(SPLIT_EXE) + " " + data_dir(LARGE).string()).c_str()) != 0) return 1;
  std::printf("\ntargets\n");
  line("one thread", one, "M/s", ">= 18 M/s", one >= 18);
  line("one thread / floor", one / floor_rate, "", ">= 1.6", one / floor_rate >= 1.6);
  line("all threads / write limit", top / limit, "", ">= 0.85", top / limit >= 0.85);
  line("all threads", top, "M/s", ">= 30 M/s (15 cores)", top >= 30);
  for (const Program& p : programs) {
    if (p.threads <= 1) continue;
    const double want = std::min(0.75 * p.threads * one, 0.9 * limit);
    const std::string what = p.name + " scaling";
    line(what.c_str(), best(p), "M/s", (">= " + std::to_string(want).substr(0, 5)).c_str(),
         best(p) >= want);
  }
  for (int t : {1, all}) {
    const std::string n = std::to_string(t);
    const double ratio = best(find("pipe/" + n)) / best(find("zolvek/" + n));
    line(("pipe to pipe / file to file, " + n + " threads").c_str(), ratio, "", ">= 0.80",
         ratio >= 0.80);
  }
  line("startup, empty Input.dat (median of 30)", startup_ms, "ms", "<= 4 ms", startup_ms <= 4);
  double most = startup_peak;
  for (const Program& p : programs)
    if (p.threads > 0) most = std::max(most, peak(p));
  line("peak memory of zolvek", most, "MB", "<= 64 MB", most <= 64);
  print_mixes(mix_ratios);

  const char* json_setting = std::getenv("ZOLVEK_BENCH_JSON");
  const fs::path json =
      json_setting != nullptr ? fs::path(json_setting) : work_dir / "bench-tool.json";
  std::FILE* out = std::fopen(json.c_str(), "w");
  if (out == nullptr) return 1;
  std::fprintf(out, "{\n  \"queries\": %ld,\n  \"cores\": %d,\n  \"rounds\": %d,\n", LARGE, all,
               rounds);
  std::fprintf(out, "  \"startup_ms_median\": %.3f,\n  \"programs\": [\n", startup_ms);
  for (std::size_t i = 0; i < programs.size(); ++i) {
    const Program& p = programs[i];
    std::fprintf(out, "    {\"name\": \"%s\", \"threads\": %d, \"peak_mb\": %.1f, \"rates\": [",
                 p.name.c_str(), p.threads, peak(p));
    for (std::size_t k = 0; k < p.runs.size(); ++k)
      std::fprintf(out, "%s%.3f", k == 0 ? "" : ", ", rate(p.runs[k]));
    std::fprintf(out, "]}%s\n", i + 1 < programs.size() ? "," : "");
  }
  std::fprintf(out, "  ]\n}\n");
  std::fclose(out);
  std::printf("\nfigures in %s\n", json.c_str());
  return 0;
}
