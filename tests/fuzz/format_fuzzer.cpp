// Differential target for the number fields: render_real, render_integer and
// the general fixed-point field put_fixed (the tests' reference, support/fixed.h)
// against the exact decimal reference, the answer's specialised fields
// (answer_format.h) against put_fixed, and the answer records of put_answers, by
// each of its ways, against the one-record form.
//
// Each input gives a double, a single and an integer, either as raw bit
// patterns or built as a small integer times a power of two (so that exact
// ties, the hard cases of rounding, come up often).
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include <fuzzer/FuzzedDataProvider.h>

#include "decimal_reference.h"
#include "fuzz_support.h"
#include "records/write/answer_format.h"
#include "records/write/writer.h"
#include "support/fixed.h"

namespace zolvek::fuzz {
namespace {

// The fields of the answer file: latitude, longitude (doubles), value (single).
struct FixedLayout {
  int width;
  int decimals;
};
constexpr FixedLayout LATITUDE{11, 8};
constexpr FixedLayout LONGITUDE{12, 8};
constexpr FixedLayout VALUE{6, 3};

std::string shown(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%a (%.17g)", v, v);
  return text;
}

void same(const std::string& got, const std::string& want, const char* what, double v) {
  if (got == want) return;
  defect(std::string(what) + " of " + shown(v) + ": got [" + got + "], want [" + want + "]");
}

std::string fixed(double v, FixedLayout f) {
  std::string out(static_cast<std::size_t>(f.width), '\0');
  char* end = test_support::put_fixed(out.data(), v, f.width, f.decimals);
  expect(end == out.data() + f.width, "put_fixed did not write exactly its width");
  return out;
}

std::string fixed(float v, FixedLayout f) {
  std::string out(static_cast<std::size_t>(f.width), '\0');
  char* end = test_support::put_fixed(out.data(), v, f.width, f.decimals);
  expect(end == out.data() + f.width, "put_fixed did not write exactly its width");
  return out;
}

// The answer's specialised fields must equal the general field.
void same_answer_fields(double d, float f) {
  char text[12];
  records::put_latitude(text, d);
  same(std::string(text, 11), fixed(d, LATITUDE), "specialised latitude field", d);
  records::put_longitude(text, d);
  same(std::string(text, 12), fixed(d, LONGITUDE), "specialised longitude field", d);
  records::put_value(text, f);
  same(std::string(text, 6), fixed(f, VALUE), "specialised value field", f);
}

// Answer records of these coordinates and values in every lane of the
// batch ways (five records: two pairs and one by itself), against the
// one-record form, with both record ends.
void same_answer_records(double a, double b, float f, float g) {
  using namespace records::answer_format;
  const double LAT[] = {a, b, b, a, a};
  const double LON[] = {b, a, b, a, b};
  const float VAL[] = {f, g, f, g, g};
  for (std::string_view end : {std::string_view("\r\n"), std::string_view("\n")}) {
    std::string want;
    for (std::size_t i = 0; i < std::size(LAT); ++i) {
      char record[ANSWER_LENGTH];
      put_answer(record, LAT[i], LON[i], VAL[i]);
      want.append(record, ANSWER_LENGTH).append(end);
    }
    for (AnswerPath path : ANSWER_PATHS) {
      if (!supported(path)) continue;
      std::string got(want.size() + 16, '#');
      char* last = put_answers(path, got.data(), LAT, LON, VAL, end);
      expect(last == got.data() + want.size(), "put_answers did not end where its records do");
      expect(got.substr(want.size()) == std::string(16, '#'), "put_answers wrote past its end");
      got.resize(want.size());
      same(got, want,
           path == AnswerPath::avx2 ? "answer records two by two" : "answer records one by one", a);
    }
  }
}

// A coordinate whose product with 10^8 lies at or next to a half-integer:
// where rounding the rounded product can part from rounding the exact one.
double near_half_way(FuzzedDataProvider& in) {
  const double half =
      static_cast<double>(in.ConsumeIntegralInRange<std::uint64_t>(0, 100000000000u)) + 0.5;
  double x = half / 1e8;
  for (int step = in.ConsumeIntegralInRange(-3, 3); step != 0; step += step < 0 ? 1 : -1)
    x = std::nextafter(x, step < 0 ? 0.0 : HUGE_VAL);
  return in.ConsumeBool() ? -x : x;
}

double built_double(FuzzedDataProvider& in) {
  std::int64_t m =
      in.ConsumeIntegralInRange<std::int64_t>(-(std::int64_t{1} << 53), std::int64_t{1} << 53);
  return std::ldexp(static_cast<double>(m), in.ConsumeIntegralInRange(-80, 40));
}

float built_float(FuzzedDataProvider& in) {
  std::int32_t m = in.ConsumeIntegralInRange<std::int32_t>(-(1 << 24), 1 << 24);
  return std::ldexp(static_cast<float>(m), in.ConsumeIntegralInRange(-40, 20));
}

// The examples of the field tables, to keep the reference itself honest.
void check_reference() {
  struct Real {
    double value;
    bool single;
    const char* field;
  };
  const Real reals[] = {
      {40.0, true, "   40.00000    "},
      {0.025f, true, "  2.5000000E-02"},
      {99.9999f, true, "   99.99990    "},
      {1.0e-5f, true, "  9.9999997E-06"},
      {123456789.0f, true, "  1.2345679E+08"},
      {-0.0, true, "  0.0000000E+00"},
      {0.1f, true, "  0.1000000    "},
      {9999999.0f, true, "   9999999.    "},
      {9999999.5f, true, "  1.0000000E+07"},
      {43.975f, true, "   43.97500    "},
      {1048576.5f, true, "   1048576.    "},
      {1048577.5f, true, "   1048578.    "},
      {0x1p-12, true, "  2.4414062E-04"},
      {-INFINITY, true, " -Infinity     "},
      {NAN, true, " NaN           "},
      {0.025, false, "  2.500000000000000E-002"},
      {static_cast<double>(0.025f), false, "  2.500000037252903E-002"},
      {999999999999999.0, false, "   999999999999999.     "},
      {1.0e15, false, "  1.000000000000000E+015"},
      {0.09999999999999999, false, "  0.100000000000000     "},
      {-1.0e-5, false, " -1.000000000000000E-005"},
      {1.0e99, false, "  1.000000000000000E+099"},
      {-10.0, false, "  -10.0000000000000     "},
  };
  for (const Real& r : reals) {
    std::string want = r.field;
    std::string got =
        r.single ? reference_real(static_cast<float>(r.value)) : reference_real(r.value);
    same(got, want, "the reference field", r.value);
  }
  same(reference_integer(-2147483647 - 1), " -2147483648", "the reference integer", 0);
  same(reference_fixed(12.0625, 12, 3), "      12.062", "the reference fixed field", 12.0625);
  same(reference_fixed(12.1875, 12, 3), "      12.188", "the reference fixed field", 12.1875);
  same(reference_fixed(-0.0004, 6, 3), " 0.000", "the reference fixed field", -0.0004);
  same(reference_fixed(99.9999f, 6, 3), "******", "the reference fixed field", 99.9999f);
  same(reference_fixed(40.5, 11, 8), "40.50000000", "the reference fixed field", 40.5);
  same(reference_fixed(-5.25, 12, 8), " -5.25000000", "the reference fixed field", -5.25);
}

}  // namespace
}  // namespace zolvek::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zolvek::fuzz::check_reference();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zolvek::fuzz;
  using zolvek::records::render_integer;
  using zolvek::records::render_real;
  FuzzedDataProvider in(data, size);
  const bool built = in.ConsumeBool();
  const double d =
      built ? built_double(in) : std::bit_cast<double>(in.ConsumeIntegral<std::uint64_t>());
  const float f =
      built ? built_float(in) : std::bit_cast<float>(in.ConsumeIntegral<std::uint32_t>());
  const std::int32_t i = in.ConsumeIntegral<std::int32_t>();

  same(render_real(d), reference_real(d), "render_real(double)", d);
  same(render_real(f), reference_real(f), "render_real(float)", f);
  same(render_integer(i), reference_integer(i), "render_integer", i);

  same(fixed(d, LATITUDE), reference_fixed(d, LATITUDE.width, LATITUDE.decimals), "latitude field",
       d);
  same(fixed(d, LONGITUDE), reference_fixed(d, LONGITUDE.width, LONGITUDE.decimals),
       "longitude field", d);
  same(fixed(f, VALUE), reference_fixed(f, VALUE.width, VALUE.decimals), "value field", f);
  // Scaled down into the fields' range, the doubles exercise every digit.
  int unused = 0;
  const double near = std::ldexp(std::frexp(d, &unused), in.ConsumeIntegralInRange(-30, 7));
  same(fixed(near, LATITUDE), reference_fixed(near, LATITUDE.width, LATITUDE.decimals),
       "latitude field", near);
  const float near_f = std::ldexp(std::frexp(f, &unused), in.ConsumeIntegralInRange(-12, 7));
  same(fixed(near_f, VALUE), reference_fixed(near_f, VALUE.width, VALUE.decimals), "value field",
       near_f);
  same_answer_fields(d, f);
  same_answer_fields(near, near_f);
  const double half_way = near_half_way(in);
  same_answer_fields(half_way, near_f);
  same_answer_records(d, near, f, near_f);
  same_answer_records(half_way, near, near_f, f);
  // Any other layout within the documented limits (width >= 1, decimals >= 0).
  const FixedLayout other{in.ConsumeIntegralInRange(1, 80), in.ConsumeIntegralInRange(0, 40)};
  same(fixed(d, other), reference_fixed(d, other.width, other.decimals), "fixed field", d);
  same(fixed(near, other), reference_fixed(near, other.width, other.decimals), "fixed field", near);
  return 0;
}
