// The floor of the query run: the tool's own query reading and answer
// formatting on the same files, with the grid, the model and the evaluation
// left out (every answer gets the same value).
#include <array>

#include "records/reader.h"
#include "records/units.h"
#include "tool/tool.h"

int main() {
  using namespace zolvek;
  records::open_input(tool::QUERY_UNIT, tool::QUERY_FILE);
  records::open_output(tool::ANSWER_UNIT, tool::ANSWER_FILE);
  records::Output& answers = records::output(tool::ANSWER_UNIT);
  std::array<double, 2> query = {0.0, 0.0};
  while (records::read(tool::QUERY_UNIT, query, records::AtEnd::Report) ==
         records::ReadResult::Done) {
    tool::put_answer(answers.reserve(tool::ANSWER_LENGTH), query[0], query[1], 12.345f);
    answers.commit(tool::ANSWER_LENGTH);
    answers.end_record();
  }
  records::close_all();
  return 0;
}
