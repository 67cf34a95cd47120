/*
 * Expands a double into its exact decimal digits and rounds those digits as text, so no
 * floating-point arithmetic takes part in the result. A real first has NaN, infinity and zero
 * settled by the public functions; the rest goes through exact_decimal, then round_scaled at the
 * number of decimals wanted, then the layout helpers. Each rounding starts again from the exact
 * digits, never from an already rounded string. The sign is kept apart and put back during layout.
 */
#include "decimal_reference.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace zolvek::fuzz {
namespace {

// A non-negative integer in base 10^9 limbs, least significant first.
class BigDecimal {
 public:
  // The do loop stores one limb even for zero, so digits() can rely on limbs_.back().
  explicit BigDecimal(std::uint64_t value) {
    do {
      limbs_.push_back(static_cast<std::uint32_t>(value % BASE));
      value /= BASE;
    } while (value != 0);
  }

  // A limb below 10^9 times a 32-bit factor, plus the carry, stays well under 2^64.
  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product % BASE);
      carry = product / BASE;
    }
    // The last carry can itself reach 10^9 or more, so it may need more than one new limb.
    while (carry != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(carry % BASE));
      carry /= BASE;
    }
  }

  void multiply_by_power(std::uint32_t base, int power) {
    // base^chunk stays below 2^32 for the bases used here (2 and 5).
    const int chunk = base == 2 ? 31 : 13;
    std::uint32_t big = 1;
    for (int i = 0; i < chunk; ++i) big *= base;
    for (; power >= chunk; power -= chunk) multiply(big);
    std::uint32_t rest = 1;
    for (int i = 0; i < power; ++i) rest *= base;
    multiply(rest);
  }

  std::string digits() const {
    std::string out = std::to_string(limbs_.back());
    for (auto it = limbs_.rbegin() + 1; it != limbs_.rend(); ++it) {
      std::string limb = std::to_string(*it);
      // Lower limbs need their leading zeros back: limbs {5, 1} mean 1000000005, not 15.
      out.append(9 - limb.size(), '0');
      out += limb;
    }
    return out;
  }

 private:
  static constexpr std::uint64_t BASE = 1'000'000'000;
  std::vector<std::uint32_t> limbs_;
};

// A finite nonzero magnitude as 0.DIGITS x 10^exponent, DIGITS without
// leading or trailing zeros: exactly the stored value, nothing rounded.
struct Exact {
  std::string digits;
  int exponent;
};

// The sign bit is masked away, so negative values give their magnitude. Zero must not come here:
// its digits would be erased to an empty string. For 0.5, n is 5 followed by 52 zeros and shift is
// 53, giving digits "5" and exponent 0.
Exact exact_decimal(double value) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  int biased = static_cast<int>((bits >> 52) & 0x7ff);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  // Subnormals share the fixed exponent -1074 and have no implicit leading bit.
  int binary_exponent = biased == 0 ? -1074 : biased - 1075;
  if (biased != 0) mantissa |= std::uint64_t{1} << 52;

  BigDecimal n(mantissa);
  int shift = 0;  // value = n / 10^shift
  if (binary_exponent >= 0) {
    n.multiply_by_power(2, binary_exponent);
  } else {
    n.multiply_by_power(5, -binary_exponent);  // m 2^-k = m 5^k / 10^k
    shift = -binary_exponent;
  }
  Exact out{n.digits(), 0};
  // Must precede the trimming below, because the trailing zeros count towards the exponent.
  out.exponent = static_cast<int>(out.digits.size()) - shift;
  out.digits.erase(out.digits.find_last_not_of('0') + 1);
  return out;
}

// Adds one to a decimal digit string.
std::string increment(std::string digits) {
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return digits;
    }
    *it = '0';
  }
  // Reached when every digit was 9: "999" has become "000" and turns into "1000".
  return "1" + digits;
}

// The integer nearest to the magnitude times 10^scale, ties to even, as digits.
std::string round_scaled(const Exact& x, int scale) {
  const int whole = x.exponent + scale;  // digits of x.digits before the point
  const std::string& d = x.digits;
  // The scaled magnitude is below 0.1, so it cannot round up to one.
  if (whole < 0) return "0";
  std::string head = whole >= static_cast<int>(d.size())
                         ? d + std::string(static_cast<std::size_t>(whole) - d.size(), '0')
                         : d.substr(0, static_cast<std::size_t>(whole));
  std::string_view rest = whole >= static_cast<int>(d.size())
                              ? std::string_view()
                              : std::string_view(d).substr(static_cast<std::size_t>(whole));
  if (head.empty()) head = "0";
  if (rest.empty() || rest[0] < '5') return head;
  // For 12.0625 at scale 3, head is "12062" and rest "5": a tie on an even digit, which stays.
  // 12.1875 gives "12187" and "5", odd, so it becomes 12188.
  bool above_half = rest[0] > '5' || rest.size() > 1;  // no trailing zeros in rest
  bool odd = (head.back() - '0') % 2 == 1;
  std::string rounded = above_half || odd ? increment(head) : head;
  rounded.erase(0, std::min(rounded.find_first_not_of('0'), rounded.size() - 1));
  return rounded;
}

// Text too long for the width comes back whole, not cut; callers that need a strict width check it
// themselves.
std::string right_justify(const std::string& text, int width) {
  if (static_cast<int>(text.size()) >= width) return text;
  return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

std::string left_justify(const std::string& text, int width) {
  if (static_cast<int>(text.size()) >= width) return text;
  return text + std::string(static_cast<std::size_t>(width) - text.size(), ' ');
}

// "digits" as an integer part, a point and the last `decimals` digits.
std::string with_point(std::string digits, int decimals) {
  // Leaves at least one digit before the point: "5" with 3 decimals becomes "0005", then "0.005".
  if (static_cast<int>(digits.size()) < decimals + 1) {
    digits.insert(0, static_cast<std::size_t>(decimals + 1) - digits.size(), '0');
  }
  digits.insert(digits.size() - static_cast<std::size_t>(decimals), ".");
  return digits;
}

std::string exponent_form(const std::string& mantissa, int exponent, int exponent_digits) {
  std::string power = std::to_string(std::abs(exponent));
  power.insert(0,
               static_cast<std::size_t>(exponent_digits) -
                   std::min(power.size(), std::size_t(exponent_digits)),
               '0');
  return mantissa.substr(0, 1) + "." + mantissa.substr(1) + "E" + (exponent < 0 ? "-" : "+") +
         power;
}

}  // namespace

std::string reference_integer(std::int32_t value) {
  return right_justify(std::to_string(value), 12);
}

std::string reference_real(double value, int width, int digits, int exponent_digits) {
  if (std::isnan(value)) return left_justify(" NaN", width);
  if (std::isinf(value)) return left_justify(value > 0 ? " Infinity" : " -Infinity", width);
  // Also catches -0.0, which therefore prints without a sign.
  if (value == 0) {
    return right_justify(
        exponent_form(std::string(static_cast<std::size_t>(digits) + 1, '0'), 0, exponent_digits),
        width);
  }
  const std::string sign = value < 0 ? "-" : "";
  const Exact x = exact_decimal(value);

  // r: the magnitude rounded to `digits` significant digits; its decimal
  // exponent decides the form.
  std::string r = round_scaled(x, digits - x.exponent);
  // A carry adds a digit and moves the exponent up. 0.09999999999999999 with 15 digits rounds to
  // 10^15, so its exponent goes from -1 to 0 and it takes the form without an exponent.
  int r_exponent = x.exponent + (static_cast<int>(r.size()) > digits ? 1 : 0);
  if (r_exponent >= 0 && r_exponent <= digits) {
    int decimals = digits - r_exponent;
    // r cannot be reused here: after a carry it holds one decimal too many.
    std::string text = sign + with_point(round_scaled(x, decimals), decimals);
    // The blanks fill the place of the exponent part, "E", its sign and its digits.
    return right_justify(text, width - (exponent_digits + 2)) +
           std::string(static_cast<std::size_t>(exponent_digits) + 2, ' ');
  }
  // The exponent form shows one significant digit more than the rounding that chose the form.
  std::string m = round_scaled(x, digits + 1 - x.exponent);
  int m_exponent = x.exponent;
  if (static_cast<int>(m.size()) > digits + 1) {
    m.pop_back();  // carried to a power of ten: 10...0
    ++m_exponent;
  }
  // Exact puts the point before the first digit and this form after it, hence the exponent less
  // one.
  return right_justify(sign + exponent_form(m, m_exponent - 1, exponent_digits), width);
}

std::string reference_fixed(double value, int width, int decimals) {
  const std::string stars(static_cast<std::size_t>(width), '*');
  if (!std::isfinite(value)) return stars;
  std::string digits = value == 0 ? "0" : round_scaled(exact_decimal(value), decimals);
  // A negative value that rounds to zero loses its sign: -0.0004 with 3 decimals gives 0.000.
  bool zero = digits == "0";
  std::string text = (value < 0 && !zero ? "-" : "") + with_point(digits, decimals);
  // The width is tested after rounding: 99.9999 with 3 decimals becomes 100.000, too wide for 6
  // characters.
  return static_cast<int>(text.size()) > width ? stars : right_justify(text, width);
}

}  // namespace zolvek::fuzz
