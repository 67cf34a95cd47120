// The zolvek executable: the query run, then every unit closed, exit status 0.
#include "records/units.h"
#include "tool/tool.h"

int main() {
  zolvek::tool::MAIN();
  zolvek::records::close_all();
  return 0;
}
