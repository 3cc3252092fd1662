/*
 * Runs readelf on a library and parses its printed tables into sets, so entries come out sorted
 * and repeats collapse. Only standard output is parsed.
 */
#include "elf_info.h"

#include <sstream>
#include <vector>

#include "run_program.h"

namespace {
std::string readelf(const std::vector<std::string>& args) { return run_program("/usr/bin/readelf", args).out; }
}  // namespace

std::set<std::string> defined_dynamic_symbols(const std::string& library) {
  std::set<std::string> symbols;
  std::istringstream in(readelf({"--dyn-syms", "-W", library}));
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string num, value, size, type, bind, vis, ndx, name;
    if (!(fields >> num >> value >> size >> type >> bind >> vis >> ndx >> name)) continue;
    // Symbol rows start with an index such as "12:". The heading, undefined imports, absolute
    // symbols, locals and sections are dropped.
    if (num == "Num:" || num.back() != ':' || ndx == "UND" || ndx == "ABS" || bind == "LOCAL" || type == "SECTION")
      continue;
    symbols.insert(name);
  }
  return symbols;
}

std::set<std::string> needed_libraries(const std::string& library) {
  std::set<std::string> needed;
  std::istringstream in(readelf({"-d", "-W", library}));
  for (std::string line; std::getline(in, line);) {
    size_t open = line.find("(NEEDED)");
    if (open == std::string::npos) continue;
    // From "[libc.so.6]" this takes the text between the brackets, libc.so.6.
    size_t start = line.find('[') + 1;
    needed.insert(line.substr(start, line.find(']') - start));
  }
  return needed;
}
