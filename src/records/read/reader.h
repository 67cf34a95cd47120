// The free-form reader: one read statement fills a list of items of one
// precision from the records of an input unit.
#pragma once

#include <span>

namespace zolvek::records {

class Input;

// What a read does when the file runs out before its items are filled.
enum class AtEnd {
  Fail,    // failure 24 (end-of-file during read)
  Report,  // the end condition: the read returns ReadResult::EndOfFile
};

enum class ReadResult {
  Done,       // the items are filled, or a slash ended the read early
  EndOfFile,  // only with AtEnd::Report
};

// One read statement on a connected input unit. It starts at the next record,
// may span several records, and skips the rest of the last record it used.
// Items that the read does not fill (null values, a slash, the end of the
// file) keep their former values. A value that is not a number ends the run
// with failure 59; a quoted text, or a number too large for the item's type,
// with 64 (reader.cpp lists the rules in full).
ReadResult read(int unit, std::span<double> items, AtEnd at_end);
ReadResult read(int unit, std::span<float> items, AtEnd at_end);
// The same on the unit's connection, found once for a loop of reads.
ReadResult read(Input& in, std::span<double> items, AtEnd at_end);

// values.size() reads of one item each (AtEnd::Fail), values[i] the i-th:
// the values of a loop of read(unit, values.subspan(i, 1), AtEnd::Fail), the
// usual records taken by their shape (record_shapes.h).
void read_each(int unit, std::span<double> values);

// Passes over the rest of the current record of the unit, its end included.
void skip_rest_of_record(Input& in);

}  // namespace zolvek::records
