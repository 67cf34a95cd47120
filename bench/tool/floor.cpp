// The external floor of the query run: Input.dat to Output.dat with no
// evaluation, written independently of the tool's code. Lines are split on
// LF, the first two numbers of each converted with std::from_chars, and the
// answer's three fields (11.8, 12.8, 6.3) formatted exactly in integer
// arithmetic around a constant value; the file handling is the tool's (the
// first write cuts Output.dat). It takes well-formed input only: it is a
// yardstick, not a reader.
#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

__extension__ typedef unsigned __int128 u128;

// round(|v| * 10^d), ties to even, for |v| < 2^12; false when it does not fit.
bool units(double v, std::uint64_t ten_d, std::uint64_t& out) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  if (biased >= 1023 + 12) return false;
  const std::uint64_t m =
      biased == 0 ? bits & ((1ull << 52) - 1) : (bits & ((1ull << 52) - 1)) | (1ull << 52);
  const int shift = 1075 - (biased == 0 ? 1 : biased);
  if (shift >= 120) {
    out = 0;
    return true;
  }
  const u128 s = static_cast<u128>(m) * ten_d;
  const u128 q = s >> shift, r = s - (q << shift), half = static_cast<u128>(1) << (shift - 1);
  out = static_cast<std::uint64_t>(q) + ((r > half) || (r == half && (q & 1)));
  return true;
}

char* field(char* out, double v, int width, int decimals) {
  std::uint64_t ten_d = 1;
  for (int i = 0; i < decimals; ++i) ten_d *= 10;
  std::uint64_t u = 0;
  std::memset(out, ' ', static_cast<std::size_t>(width));
  char* end = out + width;
  const bool fits = units(v, ten_d, u);
  const bool minus = std::signbit(v) && u != 0;
  std::uint64_t limit = 1;
  for (int i = 0; i < width - 1 - (minus ? 1 : 0); ++i) limit *= 10;
  if (!fits || u >= limit) {
    std::memset(out, '*', static_cast<std::size_t>(width));
    return end;
  }
  char* p = end;
  for (int i = 0; i < decimals; ++i, u /= 10) *--p = static_cast<char>('0' + u % 10);
  *--p = '.';
  do {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (minus) *--p = '-';
  return end;
}

const char* skip_blanks(const char* p, const char* end) {
  while (p < end && (*p == ' ' || *p == '\t' || *p == ',')) ++p;
  return p;
}

}  // namespace

int main() {
  const int in = ::open("Input.dat", O_RDONLY);
  const int out = ::open("Output.dat", O_WRONLY | O_CREAT, 0666);
  if (in < 0 || out < 0) return 1;
  constexpr std::size_t BLOCK = 1 << 20;
  std::vector<char> buffer(BLOCK + 4096);
  std::vector<char> answers(BLOCK / 4 * 37 + 64);
  std::size_t kept = 0;
  bool cut = false;
  for (;;) {
    const ssize_t n = ::read(in, buffer.data() + kept, BLOCK - kept);
    if (n < 0) return 1;
    const std::size_t filled = kept + static_cast<std::size_t>(n);
    const char* p = buffer.data();
    const char* const end = p + filled;
    char* a = answers.data();
    for (;;) {
      const char* lf =
          static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (lf == nullptr && n > 0) break;
      const char* line_end = lf != nullptr ? lf : end;
      if (p == line_end) break;
      double lat = 0, lon = 0;
      const char* q = skip_blanks(p, line_end);
      q = std::from_chars(q, line_end, lat).ptr;
      q = skip_blanks(q, line_end);
      std::from_chars(q, line_end, lon);
      a = field(a, lat, 11, 8);
      std::memcpy(a, "   ", 3);
      a = field(a + 3, lon, 12, 8);
      std::memcpy(a, "   ", 3);
      a = field(a + 3, 12.345f, 6, 3);
      std::memcpy(a, "\r\n", 2);
      a += 2;
      p = line_end + (lf != nullptr ? 1 : 0);
      if (lf == nullptr) break;
    }
    if (a != answers.data()) {
      if (!cut && ::ftruncate(out, 0) != 0) return 1;
      cut = true;
      if (::write(out, answers.data(), static_cast<std::size_t>(a - answers.data())) < 0) return 1;
    }
    kept = static_cast<std::size_t>(end - p);
    std::memmove(buffer.data(), p, kept);
    if (n == 0) break;
  }
  return ::close(out) == 0 ? 0 : 1;
}
