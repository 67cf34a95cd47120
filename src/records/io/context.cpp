#include "records/io/context.h"

#include <utility>

#include "records/io/units.h"

namespace zolvek::records {
namespace {

// The context that the calling thread works for, while a Bound lives.
thread_local Context* bound = nullptr;

}  // namespace

Context::Context() = default;

Context::~Context() {
  close_all_after_failure();
}

Context& Context::current() {
  if (bound != nullptr) [[likely]]
    return *bound;
  thread_local Context own;
  return own;
}

EndHandler Context::set_end_handler(EndHandler handler) {
  return std::exchange(end_handler_, handler);
}

ReportSink Context::set_report_sink(ReportSink sink) {
  return std::exchange(report_sink_, std::move(sink));
}

Bound::Bound(Context& context) : former_(std::exchange(bound, &context)) {}

Bound::~Bound() {
  bound = former_;
}

}  // namespace zolvek::records
