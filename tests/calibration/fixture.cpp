#include "fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "grid/grid.h"
#include "records/units.h"

namespace zolvek::calibration::testing {
namespace {

std::filesystem::path unique_path(std::string_view stem) {
  static std::atomic<int> counter{0};
  return std::filesystem::temp_directory_path() /
         (std::string(stem) + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
}

void throw_ending(const records::Ending& ending) {
  throw RunEnded{ending.status, ending.line};
}

}  // namespace

// A folder of its own, never one left by an earlier process of the same number.
TempDir::TempDir() : previous_(std::filesystem::current_path()), folder_("zolvek-calib") {
  std::filesystem::current_path(folder_.path());
}

// Leaves the folder before it is removed.
TempDir::~TempDir() {
  std::error_code error;
  std::filesystem::current_path(previous_, error);
}

void end_child(const TempDir& dir, bool ok) {
  std::error_code error;
  std::filesystem::current_path(std::filesystem::temp_directory_path(), error);
  std::filesystem::remove_all(dir.path(), error);
  std::_Exit(ok ? 0 : 1);
}

void write_file(const std::filesystem::path& name, std::string_view content) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + name.string());
}

std::string read_file(const std::filesystem::path& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + name.string());
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool file_exists(const std::filesystem::path& name) {
  return std::filesystem::exists(name);
}

StdoutCapture::StdoutCapture() : file_(unique_path("zolvek-stdout")) {
  std::cout.flush();
  std::fflush(stdout);
  saved_ = ::dup(STDOUT_FILENO);
  int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(fd, STDOUT_FILENO);
  ::close(fd);
}

StdoutCapture::~StdoutCapture() {
  if (saved_ >= 0) stop();
  std::error_code error;
  std::filesystem::remove(file_, error);
}

std::string StdoutCapture::stop() {
  records::close(records::STDOUT_UNIT);
  std::cout.flush();
  std::fflush(stdout);
  ::dup2(saved_, STDOUT_FILENO);
  ::close(saved_);
  saved_ = -1;
  return read_file(file_);
}

void load_grid(int NX, int NY, double LAT0, double LON0, double STEP,
               const std::function<double(double, double)>& f) {
  std::string text;
  char number[64];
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

std::string records_of(std::initializer_list<std::string_view> records) {
  std::string text;
  for (std::string_view record : records) {
    text += record;
    text += "\r\n";
  }
  return text;
}

void RoutineTest::SetUp() {
  records::set_end_handler(&throw_ending);
}

void RoutineTest::TearDown() {
  records::close_all();
  records::set_end_handler(nullptr);
}

}  // namespace zolvek::calibration::testing
