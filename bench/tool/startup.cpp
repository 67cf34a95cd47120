// Startup of the query tool: a run on the example grid and an empty
// Input.dat, less a bare exec of /bin/true in the same folder.
//
//   zolvek-startup [--runs N] [FOLDER [ZOLVEK ...]]
//
// FOLDER (default: a temporary folder) gets the example grid and an empty
// Input.dat when it has no ZOLVEK.dat. Each ZOLVEK (default: the one built
// beside this program) is run N times (default 30), in rounds that run
// /bin/true and every program once each, so that the machine's load falls on
// all of them alike. Prints, per program, the median wall time of its runs
// less the median of /bin/true's.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The wall time of one run of `exe` in `dir`, its streams discarded.
double run_ms(const std::string& exe, const fs::path& dir) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const fs::path here = fs::current_path();
  fs::current_path(dir);
  char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned = posix_spawn(&child, exe.c_str(), &actions, nullptr, argv, environ);
  int status = 0;
  if (spawned == 0) ::waitpid(child, &status, 0);
  const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - start;
  fs::current_path(here);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "zolvek-startup: %s failed in %s\n", exe.c_str(), dir.c_str());
    std::exit(1);
  }
  return wall.count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void prepare(const fs::path& dir) {
  if (fs::exists(dir / "ZOLVEK.dat")) return;
  fs::create_directories(dir);
  const std::string command = std::string(GENERATOR_EXE) + " " + dir.string() + " > /dev/null";
  if (std::system(command.c_str()) != 0) std::exit(1);
  std::ofstream(dir / "Input.dat", std::ios::trunc);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 30;
  int first = 1;
  if (argc > 2 && std::string(argv[1]) == "--runs") {
    runs = std::max(1, std::atoi(argv[2]));
    first = 3;
  }
  const fs::path dir =
      argc > first ? fs::path(argv[first]) : fs::temp_directory_path() / "zolvek-startup";
  std::vector<std::string> programs(argv + std::min(argc, first + 1), argv + argc);
  if (programs.empty()) programs.emplace_back(ZOLVEK_EXE);
  for (std::string& p : programs) p = fs::absolute(p).string();
  prepare(dir);

  const std::string bare = "/bin/true";
  for (const std::string& p : programs) run_ms(p, dir);  // page cache warmed
  std::vector<double> bare_ms;
  std::vector<std::vector<double>> ms(programs.size());
  for (int round = 0; round < runs; ++round) {
    bare_ms.push_back(run_ms(bare, dir));
    for (std::size_t i = 0; i < programs.size(); ++i) ms[i].push_back(run_ms(programs[i], dir));
  }
  const double floor = median(bare_ms);
  std::printf("startup in %s, median of %d runs less a bare exec (%s, %.3f ms)\n", dir.c_str(),
              runs, bare.c_str(), floor);
  for (std::size_t i = 0; i < programs.size(); ++i) {
    std::printf("  %8.3f ms  %s\n", median(ms[i]) - floor, programs[i].c_str());
  }
  return 0;
}
