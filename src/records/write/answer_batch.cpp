// Answer records in batches: one at a time by the exact fields of
// answer_format.h, or two at a time with the coordinates of both in the
// lanes of one 256-bit vector.
//
// In the vector way a coordinate's rounded units are rint(|x| 10^8) in
// double arithmetic. The product |x| 10^8 rounds to the double nearest to
// it, and rounding keeps order, so no half-integer (each one a double below
// 2^52) can lie strictly between the exact product and the rounded one:
// rint of the rounded product is the exact rounding unless the rounded
// product is itself a half-integer. Such a pair of records, and one with a
// coordinate too wide for its field (infinities and NaN among them), goes
// the one-record way. The whole part of units u (an integer below 2^37) is
// floor((u + 1/2) 10^-8): the rounded product lies within 10^-12 of the exact
// quotient, which lies at least 1/2 10^-8 from an integer; the same for the
// four-digit halves of the fraction.
#include <array>
#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

#include <immintrin.h>

#include "records/write/answer_format.h"

namespace zolvek::records::answer_format {
namespace {

// END < 0: a record end of any length; else its length.
template <int END>
[[gnu::always_inline]] inline std::size_t end_length(std::string_view record_end) {
  return END < 0 ? record_end.size() : static_cast<std::size_t>(END);
}

template <int END>
[[gnu::always_inline]] inline char* put_one(char* out, double LAT, double LON, float VAL,
                                            std::string_view record_end) {
  out = put_answer(out, LAT, LON, VAL);
  std::memcpy(out, record_end.data(), end_length<END>(record_end));
  return out + end_length<END>(record_end);
}

template <int END>
char* one_by_one(char* out, std::span<const double> LAT, std::span<const double> LON,
                 std::span<const float> VAL, std::string_view record_end) {
  for (std::size_t i = 0; i < LAT.size(); ++i)
    out = put_one<END>(out, LAT[i], LON[i], VAL[i], record_end);
  return out;
}

// The columns of the record's parts.
constexpr int LAT_POINT = 2;
constexpr int LAT_DIGITS = 3;
constexpr int LON_START = 11 + GAP;
constexpr int LON_POINT = LON_START + 3;
constexpr int LON_DIGITS = LON_POINT + 1;
constexpr int VAL_START = LON_START + 12 + GAP;
constexpr int VAL_POINT = VAL_START + 2;
constexpr int TEMPLATE_HEAD = 32;  // written by one vector store

// PREFIXES[minus][w] as PREFIXES' characters from 4 (1000 minus + w) on.
static_assert(sizeof(PREFIXES) == 2 * 1000 * 4, "PREFIXES holds its texts one after another");
[[gnu::always_inline]] inline const char* prefix(int index) {
  return reinterpret_cast<const char*>(&PREFIXES) + 4 * static_cast<std::ptrdiff_t>(index);
}

// The records two at a time, END (1 or 2) the length of the record end; an
// odd last record by itself.
template <int END>
[[gnu::target("avx2")]] char* two_by_two(char* out, std::span<const double> LAT,
                                         std::span<const double> LON, std::span<const float> VAL,
                                         std::string_view record_end) {
  static_assert(END >= 1 && END <= 2);
  constexpr std::size_t RECORD = ANSWER_LENGTH + END;
  // Blanks, the two points and the record end; the other columns are
  // written over it.
  std::array<char, 64> blank{};
  std::memset(blank.data(), ' ', ANSWER_LENGTH);
  blank[LAT_POINT] = '.';
  blank[LON_POINT] = '.';
  blank[VAL_POINT] = '.';
  std::memcpy(blank.data() + ANSWER_LENGTH, record_end.data(), END);
  const __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blank.data()));

  // Lanes: latitude and longitude of the first record, then of the second.
  const __m256d SIGN = _mm256_set1_pd(-0.0);
  const __m256d UNIT = _mm256_set1_pd(1e8);
  const __m256d HALF_UNIT = _mm256_set1_pd(1e4);
  const __m256d PER_UNIT = _mm256_set1_pd(1e-8);
  const __m256d PER_HALF_UNIT = _mm256_set1_pd(1e-4);
  const __m256d HALF = _mm256_set1_pd(0.5);
  const __m256d ZERO = _mm256_setzero_pd();
  const __m256d THOUSAND = _mm256_set1_pd(1000.0);
  // Units from which the field shows asterisks, for a sign bit clear or set.
  const __m256d WIDE = _mm256_setr_pd(1e10, 1e11, 1e10, 1e11);
  const __m256d WIDE_NEGATIVE = _mm256_setr_pd(1e9, 1e10, 1e9, 1e10);
  // The values of both records in the lanes of a 128-bit vector.
  const __m128d VALUE_SIGN = _mm_set1_pd(-0.0);
  const __m128d VALUE_UNIT = _mm_set1_pd(1e3);
  const __m128d PER_VALUE_UNIT = _mm_set1_pd(1e-3);
  const __m128d VALUE_WIDE = _mm_set1_pd(1e5);
  const __m128d VALUE_WIDE_NEGATIVE = _mm_set1_pd(1e4);

  const std::size_t n = LAT.size();
  std::size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    const __m128d lat = _mm_loadu_pd(&LAT[i]), lon = _mm_loadu_pd(&LON[i]);
    const __m256d x = _mm256_set_m128d(_mm_unpackhi_pd(lat, lon), _mm_unpacklo_pd(lat, lon));
    const __m256d product = _mm256_mul_pd(_mm256_andnot_pd(SIGN, x), UNIT);
    const __m256d units = _mm256_round_pd(product, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256d fits = _mm256_cmp_pd(units, _mm256_blendv_pd(WIDE, WIDE_NEGATIVE, x), _CMP_LT_OQ);
    const __m256d tie =
        _mm256_cmp_pd(_mm256_andnot_pd(SIGN, _mm256_sub_pd(units, product)), HALF, _CMP_EQ_OQ);
    if (_mm256_movemask_pd(_mm256_andnot_pd(tie, fits)) != 0xF) [[unlikely]] {
      out = put_one<END>(out, LAT[i], LON[i], VAL[i], record_end);
      out = put_one<END>(out, LAT[i + 1], LON[i + 1], VAL[i + 1], record_end);
      continue;
    }
    const __m256d whole = _mm256_floor_pd(_mm256_mul_pd(_mm256_add_pd(units, HALF), PER_UNIT));
    const __m256d fraction = _mm256_sub_pd(units, _mm256_mul_pd(whole, UNIT));
    const __m256d high =
        _mm256_floor_pd(_mm256_mul_pd(_mm256_add_pd(fraction, HALF), PER_HALF_UNIT));
    const __m256d low = _mm256_sub_pd(fraction, _mm256_mul_pd(high, HALF_UNIT));
    const __m128i high4 = _mm256_cvttpd_epi32(high), low4 = _mm256_cvttpd_epi32(low);
    // Eight groups of four digits (below 10000), each field's high then low.
    const __m256i groups =
        _mm256_set_m128i(_mm_unpackhi_epi32(high4, low4), _mm_unpacklo_epi32(high4, low4));
    // x / 100 = (x * 5243) >> 19 for x below 43699: pairs in 16-bit lanes.
    const __m256i hundreds =
        _mm256_srli_epi32(_mm256_mullo_epi32(groups, _mm256_set1_epi32(5243)), 19);
    const __m256i rest =
        _mm256_sub_epi32(groups, _mm256_mullo_epi32(hundreds, _mm256_set1_epi32(100)));
    const __m256i pairs = _mm256_or_si256(hundreds, _mm256_slli_epi32(rest, 16));
    // x / 10 = (x * 103) >> 10 for x below 179: digits in bytes.
    const __m256i tens = _mm256_srli_epi16(_mm256_mullo_epi16(pairs, _mm256_set1_epi16(103)), 10);
    const __m256i ones = _mm256_sub_epi16(pairs, _mm256_mullo_epi16(tens, _mm256_set1_epi16(10)));
    const __m256i digits =
        _mm256_or_si256(_mm256_or_si256(tens, _mm256_slli_epi16(ones, 8)), _mm256_set1_epi8('0'));
    std::array<char, 32> text;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(text.data()), digits);
    // Where the prefix of each field lies in PREFIXES: 1000 further on for
    // a minus sign (sign bit set, units not zero), then the whole units.
    const __m256d minus =
        _mm256_and_pd(_mm256_blendv_pd(ZERO, THOUSAND, x), _mm256_cmp_pd(units, ZERO, _CMP_NEQ_OQ));
    std::array<int, 4> prefixes;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(prefixes.data()),
                     _mm256_cvttpd_epi32(_mm256_add_pd(whole, minus)));

    // A single times 10^3 is exact in double: so are its units, which are
    // zero where the field shows asterisks (too wide, infinite or NaN).
    const __m128d value =
        _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&VAL[i]))));
    const __m128d value_rounded =
        _mm_round_pd(_mm_mul_pd(_mm_andnot_pd(VALUE_SIGN, value), VALUE_UNIT),
                     _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m128d value_fits =
        _mm_cmplt_pd(value_rounded, _mm_blendv_pd(VALUE_WIDE, VALUE_WIDE_NEGATIVE, value));
    const __m128d value_units = _mm_and_pd(value_rounded, value_fits);
    const __m128d value_whole = _mm_floor_pd(
        _mm_mul_pd(_mm_add_pd(value_units, _mm256_castpd256_pd128(HALF)), PER_VALUE_UNIT));
    const __m128d value_minus = _mm_and_pd(
        _mm_blendv_pd(_mm256_castpd256_pd128(ZERO), _mm256_castpd256_pd128(THOUSAND), value),
        _mm_cmpneq_pd(value_units, _mm256_castpd256_pd128(ZERO)));
    std::array<int, 4> value_parts;  // prefixes as above, then thousandths
    _mm_storeu_si128(reinterpret_cast<__m128i*>(value_parts.data()),
                     _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_add_pd(value_whole, value_minus)),
                                        _mm_cvttpd_epi32(_mm_sub_pd(
                                            value_units, _mm_mul_pd(value_whole, VALUE_UNIT)))));
    const int value_shown = _mm_movemask_pd(value_fits);
    for (int r = 0; r < 2; ++r) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), head);
      std::memcpy(out + TEMPLATE_HEAD, blank.data() + TEMPLATE_HEAD, RECORD - TEMPLATE_HEAD);
      std::memcpy(out, prefix(prefixes[2 * r]) + 2, 2);
      std::memcpy(out + LAT_DIGITS, &text[16 * r], 8);
      std::memcpy(out + LON_START, prefix(prefixes[2 * r + 1]) + 1, 3);
      std::memcpy(out + LON_DIGITS, &text[16 * r + 8], 8);
      if ((value_shown >> r) & 1) {
        const int thousandths = value_parts[2 + r];
        std::memcpy(out + VAL_START, prefix(value_parts[r]) + 2, 2);
        out[VAL_POINT + 1] = static_cast<char>('0' + thousandths / 100);
        std::memcpy(out + VAL_POINT + 2, &DIGIT_PAIRS[2 * (thousandths % 100)], 2);
      } else {
        std::memset(out + VAL_START, '*', 6);
      }
      out += RECORD;
    }
  }
  if (i < n) out = put_one<END>(out, LAT[i], LON[i], VAL[i], record_end);
  return out;
}

}  // namespace

bool supported(AnswerPath path) {
  __builtin_cpu_init();
  return path == AnswerPath::one_by_one || __builtin_cpu_supports("avx2");
}

char* put_answers(AnswerPath path, char* out, std::span<const double> LAT,
                  std::span<const double> LON, std::span<const float> VAL,
                  std::string_view record_end) {
  const bool vector = path == AnswerPath::avx2;
  switch (record_end.size()) {
    case 2:
      return vector ? two_by_two<2>(out, LAT, LON, VAL, record_end)
                    : one_by_one<2>(out, LAT, LON, VAL, record_end);
    case 1:
      return vector ? two_by_two<1>(out, LAT, LON, VAL, record_end)
                    : one_by_one<1>(out, LAT, LON, VAL, record_end);
    default:
      return one_by_one<-1>(out, LAT, LON, VAL, record_end);
  }
}

char* put_answers(char* out, std::span<const double> LAT, std::span<const double> LON,
                  std::span<const float> VAL, std::string_view record_end) {
  static const AnswerPath path =
      supported(AnswerPath::avx2) ? AnswerPath::avx2 : AnswerPath::one_by_one;
  return put_answers(path, out, LAT, LON, VAL, record_end);
}

}  // namespace zolvek::records::answer_format
