// The answer's value field (6 characters, 3 decimals) for every one of the
// 2^32 single-precision bit patterns, against the library's exactly rounded
// fixed notation: by put_fixed and in the records of put_answers. Opt-in (CTest label
// `exhaustive`): the sweep takes minutes.
#include "records/write/answer_format.h"
#include "support/fixed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace zolvek::records {
namespace {

using test_support::put_fixed;

constexpr int WIDTH = 6;
constexpr int DECIMALS = 3;

using Field = std::array<char, WIDTH>;

// The field by the rules the tests state: the digits of std::to_chars, a
// minus sign only when a digit is not zero, right-justified; asterisks for a
// text wider than the field and for infinities and NaN.
Field reference(float value) {
  Field field;
  field.fill('*');
  if (!std::isfinite(value)) return field;
  char text[48];  // a single's integer part has at most 39 digits
  auto [end, error] =
      std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::fixed, DECIMALS);
  if (error != std::errc{}) return Field{'?', '?', '?', '?', '?', '?'};
  std::string_view digits(text, static_cast<std::size_t>(end - text));
  bool minus = std::signbit(value) && digits.find_first_of("123456789") != std::string_view::npos;
  std::size_t shown = digits.size() + (minus ? 1 : 0);
  if (shown > WIDTH) return field;
  char* p = std::fill_n(field.data(), WIDTH - shown, ' ');
  if (minus) *p++ = '-';
  std::copy(digits.begin(), digits.end(), p);
  return field;
}

struct Mismatch {
  std::uint32_t bits;
  Field field, expected;
  const char* way;
};

// Checks the patterns [first, last) and appends the first few mismatches:
// put_fixed, and the value field of the answer records that put_answers
// writes, by each of its ways that the processor has.
std::uint64_t check_range(std::uint64_t first, std::uint64_t last, std::vector<Mismatch>& found) {
  using answer_format::ANSWER_LENGTH;
  constexpr std::size_t KEPT = 8;
  constexpr std::size_t CHUNK = 4096;
  constexpr std::size_t RECORD = ANSWER_LENGTH + 2;
  constexpr std::size_t VALUE_COLUMN = ANSWER_LENGTH - WIDTH;
  const std::vector<double> LAT(CHUNK, 40.5), LON(CHUNK, -5.25);
  std::vector<float> VAL(CHUNK);
  std::vector<Field> expected(CHUNK);
  std::string records(CHUNK * RECORD, '#');
  std::uint64_t mismatches = 0;
  auto check = [&](std::size_t k, const Field& field, bool whole, const char* way) {
    if (whole && field == expected[k]) return;
    ++mismatches;
    if (found.size() < KEPT)
      found.push_back({std::bit_cast<std::uint32_t>(VAL[k]), field, expected[k], way});
  };
  for (std::uint64_t start = first; start < last; start += CHUNK) {
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(CHUNK, last - start));
    for (std::size_t k = 0; k < count; ++k) {
      VAL[k] = std::bit_cast<float>(static_cast<std::uint32_t>(start + k));
      expected[k] = reference(VAL[k]);
      Field field;
      char* end = put_fixed(field.data(), VAL[k], WIDTH, DECIMALS);
      check(k, field, end == field.data() + WIDTH, "put_fixed");
    }
    for (answer_format::AnswerPath path : answer_format::ANSWER_PATHS) {
      if (!answer_format::supported(path)) continue;
      const char* way = path == answer_format::AnswerPath::avx2 ? "put_answers, two by two"
                                                                : "put_answers, one by one";
      char* end = answer_format::put_answers(path, records.data(), std::span(LAT).first(count),
                                             std::span(LON).first(count),
                                             std::span(VAL).first(count), "\r\n");
      for (std::size_t k = 0; k < count; ++k) {
        Field field;
        std::copy_n(records.data() + k * RECORD + VALUE_COLUMN, WIDTH, field.data());
        check(k, field, end == records.data() + count * RECORD, way);
      }
    }
  }
  return mismatches;
}

TEST(PutFixedExhaustive, EverySingleInTheValueFieldMatchesTheBaseline) {
  // Minutes of work: only where asked for (ctest --preset exhaustive sets it).
  if (std::getenv("ZOLVEK_EXHAUSTIVE") == nullptr) GTEST_SKIP() << "set ZOLVEK_EXHAUSTIVE=1 to run";
  constexpr std::uint64_t PATTERNS = std::uint64_t{1} << 32;
  constexpr std::uint64_t BLOCK = std::uint64_t{1} << 20;
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());

  std::atomic<std::uint64_t> next_block{0};
  std::atomic<std::uint64_t> mismatches{0};
  std::mutex kept_lock;
  std::vector<Mismatch> kept;
  auto work = [&] {
    std::vector<Mismatch> found;
    std::uint64_t count = 0;
    for (std::uint64_t first; (first = next_block.fetch_add(BLOCK)) < PATTERNS;)
      count += check_range(first, first + BLOCK, found);
    mismatches += count;
    std::lock_guard lock(kept_lock);
    kept.insert(kept.end(), found.begin(), found.end());
  };
  {
    std::vector<std::jthread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  }

  std::sort(kept.begin(), kept.end(),
            [](const Mismatch& a, const Mismatch& b) { return a.bits < b.bits; });
  for (const Mismatch& m : kept) {
    char value[32];
    std::snprintf(value, sizeof value, "%.9g", static_cast<double>(std::bit_cast<float>(m.bits)));
    ADD_FAILURE() << m.way << ", bits 0x" << std::hex << m.bits << " (" << value << "): field \""
                  << std::string_view(m.field.data(), WIDTH) << "\", expected \""
                  << std::string_view(m.expected.data(), WIDTH) << "\"";
  }
  EXPECT_EQ(mismatches.load(), 0u)
      << "of " << PATTERNS << " patterns, on " << threads << " threads";
}

}  // namespace
}  // namespace zolvek::records
