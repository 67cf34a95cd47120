// A plain, slow model of the free-form reading rules, for the reader
// fuzzer to compare against: the whole file in memory, split into records,
// and each read worked out value by value.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zolvek::fuzz {

class ReferenceReader {
 public:
  explicit ReferenceReader(std::string_view file);

  // What a read gives: done, the end of the file, or a failure number.
  enum class Result { Done, EndOfFile, Fail };
  struct ReadResult {
    Result result;
    int failure = 0;  // with Result::Fail: 59 or 64
  };
  // One read statement of items of type T (double or float). The end of
  // the file is reported as EndOfFile; the caller decides whether that is
  // the end condition or failure 24.
  template <typename T>
  ReadResult read(std::span<T> items);

 private:
  std::vector<std::string> records_;
  std::size_t next_ = 0;   // the record the next read starts at
  bool end_mark_ = false;  // the records stop at a 0x1A record
};

}  // namespace zolvek::fuzz
