// Runs that share a process and a thread: each context its own units, its
// own output awaiting its file, its own end.
#include "records/io/context.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "input_support.h"
#include "records/io/failure.h"
#include "records/io/units.h"
#include "records/read/reader.h"

namespace zolvek::records {
namespace {

using testing::read_file;
using testing::RunEnded;
using testing::TempDir;
using testing::write_file;

// The ending of f in the bound run, or nothing when f returns.
template <typename F>
std::optional<Ending> ending_of(F&& f) {
  try {
    f();
  } catch (const RunEnded& ended) {
    return ended.ending;
  }
  return std::nullopt;
}

class Contexts : public ::testing::Test {
 protected:
  Contexts() {
    first_.set_end_handler(test_support::throw_run_ended);
    second_.set_end_handler(test_support::throw_run_ended);
  }
  Context first_, second_;
  TempDir dir_;
};

TEST_F(Contexts, TwoRunsConnectTheSameUnitNumbersToTheirOwnFiles) {
  write_file(dir_.file("first.in"), "1.5\n");
  write_file(dir_.file("second.in"), "2.5\n");
  for (auto [run, name] : {std::pair{&first_, "first"}, std::pair{&second_, "second"}}) {
    const Bound bound(*run);
    open_input(1, dir_.file(std::string(name) + ".in"));
    open_output(2, dir_.file(std::string(name) + ".out"));
  }
  // Records written in turns, each on unit 2 of its own run.
  for (int k = 0; k < 3; ++k) {
    for (auto [run, name] : {std::pair{&first_, "first"}, std::pair{&second_, "second"}}) {
      const Bound bound(*run);
      if (k == 0) {
        double value = 0.0;
        read(1, std::span(&value, 1), AtEnd::Fail);
        output(2).write_record(std::to_string(value));
      }
      output(2).write_record(name + std::to_string(k));
    }
  }
  first_.close_all();
  second_.close_all();
  EXPECT_EQ(read_file(dir_.file("first.out")), "1.500000\r\nfirst0\r\nfirst1\r\nfirst2\r\n");
  EXPECT_EQ(read_file(dir_.file("second.out")), "2.500000\r\nsecond0\r\nsecond1\r\nsecond2\r\n");
}

TEST_F(Contexts, AFailureEndsOnlyItsOwnRun) {
  // The first run holds an ended record that has not reached its file yet.
  const std::string written = dir_.file("written.out");
  {
    const Bound bound(first_);
    open_output(7, written);
    output(7).write_record("before");
  }
  {
    const Bound bound(second_);
    open_output(7, dir_.file("second.out"));
    const std::optional<Ending> ending =
        ending_of([&] { open_input(1, dir_.file("missing.dat")); });
    ASSERT_TRUE(ending.has_value());
    EXPECT_EQ(ending->number, message::FILE_NOT_FOUND);
    EXPECT_EQ(ending->file, dir_.file("missing.dat"));
  }
  // The failure flushed and closed the second run's units only: the first
  // run's record is still waiting in its unit, which takes more.
  EXPECT_EQ(read_file(written), "");
  const Bound bound(first_);
  output(7).write_record("after");
  close(7);
  EXPECT_EQ(read_file(written), "before\r\nafter\r\n");
  EXPECT_EQ(set_end_handler(test_support::throw_run_ended), &test_support::throw_run_ended);
}

TEST_F(Contexts, AThreadWorksForTheRunItBinds) {
  Context* on_thread = nullptr;
  Context* bound_on_thread = nullptr;
  std::thread([&] {
    on_thread = &Context::current();
    const Bound bound(first_);
    bound_on_thread = &Context::current();
  }).join();
  EXPECT_NE(on_thread, &Context::current());  // a thread of its own has its own
  EXPECT_EQ(bound_on_thread, &first_);
  {
    const Bound bound(first_);
    {
      const Bound inner(second_);
      EXPECT_EQ(&Context::current(), &second_);
    }
    EXPECT_EQ(&Context::current(), &first_);  // the former binding is back
  }
}

}  // namespace
}  // namespace zolvek::records
