// The calculator's formats against the answer record, end to end: zolvek
// run as a child on the same query file (the example data's generator, 8
// decimals) on every core, side by side in rounds (each round runs every
// command once, in turns, so that a change of the shared machine's load
// moves them alike); the best time of each, its rate and its ratio to the
// fixed record read the same way (--format fixed) and to the no-argument
// run. Targets: text at least 0.8 x the fixed record, --deflection at
// least 0.6 x.
//
//   zolvek-bench-formats [--queries N] [--rounds R] [--zolvek EXE] FOLDER
//
// --zolvek runs another build's zolvek (say, of the commit before a change)
// in place of this build's.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs argv in `dir` with its standard streams on /dev/null; the wall time,
// or exits when the child fails.
double run_in(const fs::path& dir, const std::vector<std::string>& words) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  fs::remove(dir / "Output.dat");
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::perror(argv[0]);
    std::exit(1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", words[0].c_str(), status);
    std::exit(1);
  }
  return seconds;
}

struct Command {
  const char* name;
  std::vector<std::string> options;  // none: the no-argument run
  double best = std::numeric_limits<double>::infinity();
};

}  // namespace

int main(int argc, char** argv) {
  long queries = 10'000'000;
  int rounds = 5;
  std::string zolvek = ZOLVEK_EXE;
  fs::path dir;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--queries" && i + 1 < argc) {
      queries = std::atol(argv[++i]);
    } else if (a == "--rounds" && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else if (a == "--zolvek" && i + 1 < argc) {
      zolvek = argv[++i];
    } else {
      dir = a;
    }
  }
  if (dir.empty()) {
    std::fprintf(stderr,
                 "usage: zolvek-bench-formats [--queries N] [--rounds R] [--zolvek EXE] FOLDER\n");
    return 2;
  }
  fs::create_directories(dir);
  const fs::path marker = dir / ("queries-" + std::to_string(queries));
  if (!fs::exists(marker)) {
    run_in(dir, {GENERATOR_EXE, "--queries", std::to_string(queries), "."});
    std::FILE* f = std::fopen(marker.c_str(), "w");
    if (f != nullptr) std::fclose(f);
  }
  std::vector<Command> commands = {
      {"no-argument run (fixed record, free-form reading)", {}},
      {"--format fixed", {"-o", "Output.dat", "--format", "fixed"}},
      {"--format text", {"-o", "Output.dat", "--format", "text"}},
      {"--format csv", {"-o", "Output.dat", "--format", "csv"}},
      {"--format json", {"-o", "Output.dat", "--format", "json"}},
      {"--format text --deflection", {"-o", "Output.dat", "--format", "text", "--deflection"}},
  };
  for (int r = 0; r < rounds; ++r) {
    for (Command& c : commands) {
      std::vector<std::string> words = {zolvek};
      words.insert(words.end(), c.options.begin(), c.options.end());
      c.best = std::min(c.best, run_in(dir, words));
    }
  }
  const double free_form = commands[0].best, fixed = commands[1].best;
  std::printf("%s: %ld queries, best of %d rounds, all cores (%ld)\n", zolvek.c_str(), queries,
              rounds, sysconf(_SC_NPROCESSORS_ONLN));
  std::printf("%-52s %9s %12s %9s %11s\n", "command", "seconds", "queries/s", "x fixed",
              "x no-arg");
  for (const Command& c : commands) {
    std::printf("%-52s %9.3f %12.3e %9.2f %11.2f\n", c.name, c.best,
                static_cast<double>(queries) / c.best, fixed / c.best, free_form / c.best);
  }
  std::printf("targets: text >= 0.80 x fixed (%.2f), --deflection >= 0.60 x fixed (%.2f)\n",
              fixed / commands[2].best, fixed / commands[5].best);
  return 0;
}
