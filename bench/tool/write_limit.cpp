// The write limit of the query run's output: reads Input.dat, and writes as
// many 37-byte records as it has records to Output.dat with the tool's file
// handling (opened without emptying, cut by the first write, large writes
// of whole records), doing no other work.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

int main() {
  const int in = ::open("Input.dat", O_RDONLY);
  const int out = ::open("Output.dat", O_WRONLY | O_CREAT, 0666);
  if (in < 0 || out < 0) return 1;
  constexpr std::size_t BLOCK = 1 << 20;
  constexpr char RECORD[] = "40.50000000    -5.25000000   12.345\r\n";
  constexpr std::size_t LENGTH = sizeof RECORD - 1;
  std::vector<char> buffer(BLOCK);
  std::vector<char> answers;
  bool cut = false;
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), BLOCK);
    if (n < 0) return 1;
    if (n == 0) break;
    const auto records =
        static_cast<std::size_t>(std::count(buffer.data(), buffer.data() + n, '\n'));
    answers.resize(records * LENGTH);
    for (std::size_t i = 0; i < records; ++i)
      std::memcpy(answers.data() + i * LENGTH, RECORD, LENGTH);
    if (!cut && ::ftruncate(out, 0) != 0) return 1;
    cut = true;
    if (::write(out, answers.data(), answers.size()) < 0) return 1;
  }
  return ::close(out) == 0 ? 0 : 1;
}
