// Writes the command table as the page's tests read it: each command's name
// and what it does with the shop's data ("writes", "reads" or "records"), so
// a page test finds the commands that record money or stock by the rows'
// own marks. Run by the build; never installed or shipped.
//
// Usage: orven-command-table FILE

#include <cstdio>
#include <fstream>

#include "app/command_table.h"
#include "base/json.h"

namespace {

const char* effect_name(orven::Effect effect) {
  switch (effect) {
    case orven::Effect::Reads:
      return "reads";
    case orven::Effect::Records:
      return "records";
    case orven::Effect::Writes:
      break;
  }
  return "writes";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  orven::Json rows = orven::Json::array();
  for (const orven::CommandRow& row : orven::app::command_table()) {
    rows.push_back({{"name", row.name}, {"effect", effect_name(row.effect)}});
  }
  std::ofstream out(argv[1], std::ios::trunc);
  out << rows.dump(2) << '\n';
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
