// Differential target for the free-form writer: statements of integers,
// singles, doubles and texts (any bytes, any length up to a few records)
// written to a file, against an independent model of the layout rules.
//
// The file must hold exactly the model's records, each ended by CR LF: at
// most 80 characters, beginning with a blank, numbers never split, texts
// split only when longer than an empty record's room. A file that received
// no record keeps its former content; one that did is cut behind the last.
#include <cstdint>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_support.h"
#include "records/write/writer.h"

namespace zolvek::fuzz {
namespace {

constexpr int UNIT = 2;
constexpr std::size_t LIMIT = 80;

// The layout rules, written out plainly: the expected bytes of a file.
class Layout {
 public:
  void begin() { start_record(); }
  void number(const std::string& field) {
    if (LIMIT - record_.size() < field.size()) {
      end_record();
      start_record();
    }
    record_ += field;
    mark_ = false;
    previous_ = Kind::number;
  }
  void text(std::string_view t) {
    const bool leading = mark_ && t.size() <= LIMIT - record_.size();
    if (leading) {
      record_ += ' ';
      mark_ = false;
    } else if (previous_ == Kind::number && record_.size() < LIMIT) {
      record_ += ' ';
    }
    // A text that does not fit behind the earlier items (and the separator
    // blank after a number) moves whole to a new record: only a text longer
    // than an empty record's room is ever split.
    if (!leading && !record_.empty() && t.size() > LIMIT - record_.size()) {
      end_record();
      start_record();
    }
    for (;;) {
      if (mark_) {
        record_ += ' ';
        mark_ = false;
      }
      const std::size_t left = LIMIT - record_.size();
      if (t.size() <= left) {
        record_ += t;
        break;
      }
      record_ += t.substr(0, left);
      t.remove_prefix(left);
      end_record();
      start_record();
    }
    previous_ = Kind::text;
  }
  void end() {
    if (record_.empty()) record_ = " ";
    end_record();
  }
  const std::string& bytes() const { return bytes_; }

 private:
  enum class Kind { none, number, text };
  void start_record() {
    record_.clear();
    mark_ = true;
    previous_ = Kind::none;
  }
  void end_record() {
    bytes_ += record_;
    bytes_ += "\r\n";
  }
  std::string bytes_;
  std::string record_;
  bool mark_ = true;
  Kind previous_ = Kind::none;
};

std::string read_file(const std::string& path) {
  std::string out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  expect(f != nullptr, "cannot read the written file");
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) out.append(buffer, n);
  std::fclose(f);
  return out;
}

// The model on the whole-record examples of the layout rules.
void check_layout() {
  namespace records = zolvek::records;
  struct Item {
    char kind;  // 'i' integer, 'f' single, 't' text
    double value;
    std::string text;
  };
  struct Example {
    std::vector<Item> items;
    std::string records;
  };
  const std::string x100(100, 'x');
  const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  const Example examples[] = {
      {{{'f', 40.0, ""}, {'f', -10.0, ""}, {'f', 43.975, ""}},
       "   40.00000      -10.00000       43.97500    \r\n"},
      {{{'t', 0, "Data points in file ="}, {'i', 12, ""}},
       " Data points in file =          12\r\n"},
      {{{'t', 0, "Mean ="}, {'f', 0.025, ""}}, " Mean =  2.5000000E-02\r\n"},
      {{{'t', 0, " "}}, "  \r\n"},
      {{{'t', 0, ""}}, " \r\n"},
      {{}, " \r\n"},
      {{{'i', 12, ""}, {'t', 0, "abc"}}, "          12 abc\r\n"},
      {{{'t', 0, "ab"}, {'t', 0, "cd"}}, " abcd\r\n"},
      {{{'t', 0, x100}}, " " + x100.substr(0, 79) + "\r\n " + x100.substr(79) + "\r\n"},
      {{{'t', 0, x100.substr(0, 80)}}, " " + x100.substr(0, 79) + "\r\n x\r\n"},
      {{{'f', 40.0, ""}, {'f', 40.0, ""}, {'f', 40.0, ""}, {'f', 40.0, ""}, {'t', 0, letters}},
       "   40.00000       40.00000       40.00000       40.00000     \r\n " + letters + "\r\n"},
  };
  for (const Example& e : examples) {
    Layout layout;
    layout.begin();
    for (const Item& item : e.items) {
      if (item.kind == 'i')
        layout.number(records::render_integer(static_cast<std::int32_t>(item.value)));
      if (item.kind == 'f') layout.number(records::render_real(static_cast<float>(item.value)));
      if (item.kind == 't') layout.text(item.text);
    }
    layout.end();
    if (layout.bytes() != e.records)
      defect("the layout model misses an example: [" + layout.bytes() + "]");
  }
}

}  // namespace
}  // namespace zolvek::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zolvek::fuzz::intercept_ends();
  zolvek::fuzz::check_layout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zolvek::fuzz;
  namespace records = zolvek::records;
  FuzzedDataProvider in(data, size);
  static const std::string path = (scratch_dir() / "output.dat").string();

  // A former content longer than anything written here.
  const std::string former(8192, 'F');
  write_file(path, former.data(), former.size());

  Layout layout;
  records::open_output(UNIT, path);
  records::FreeFormWriter writer;
  const int statements = in.ConsumeIntegralInRange(0, 8);
  for (int s = 0; s < statements; ++s) {
    writer.begin(UNIT);
    layout.begin();
    const int items = in.ConsumeIntegralInRange(0, 12);
    for (int i = 0; i < items; ++i) {
      switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0: {
          const std::int32_t v = in.ConsumeIntegral<std::int32_t>();
          writer.put(v);
          layout.number(records::render_integer(v));
          break;
        }
        case 1: {
          const float v = in.ConsumeFloatingPoint<float>();
          writer.put(v);
          layout.number(records::render_real(v));
          break;
        }
        case 2: {
          const double v = in.ConsumeFloatingPoint<double>();
          writer.put(v);
          layout.number(records::render_real(v));
          break;
        }
        default: {
          const std::string t = in.ConsumeRandomLengthString(200);
          writer.put(std::string_view(t));
          layout.text(t);
          break;
        }
      }
    }
    writer.end();
    layout.end();
  }
  records::close(UNIT);

  const std::string written = read_file(path);
  if (statements == 0) {
    expect(written == former, "a file that received no record lost its content");
    return 0;
  }
  if (written != layout.bytes()) {
    defect("the records differ from the layout rules:\n[" + written + "]\ninstead of\n[" +
           layout.bytes() + "]");
  }
  return 0;
}
