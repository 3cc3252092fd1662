/*
 * Rewrites a call-site line so that it names the function and source position as well as the
 * object and offset. The line is split at its last offset mark, the object is opened through
 * libdwfl, and the address is looked up among its symbols and line records. When neither lookup
 * gives a name, or the line has another form, the input comes back unchanged.
 */
#include "symbolizer.h"

#include <elfutils/libdwfl.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "run_protocol.h"

namespace {
const Dwfl_Callbacks offline_callbacks = {
    .find_elf = dwfl_build_id_find_elf,
    .find_debuginfo = dwfl_standard_find_debuginfo,
    .section_address = dwfl_offline_section_address,
    .debuginfo_path = nullptr,
};

/// One session per object, kept for the run: call sites repeat.
Dwfl_Module* module_of(const std::string& object) {
  static std::map<std::string, Dwfl_Module*> modules;
  auto found = modules.find(object);
  if (found != modules.end()) return found->second;
  Dwfl_Module* module = nullptr;
  if (Dwfl* session = dwfl_begin(&offline_callbacks)) {
    module = dwfl_report_offline(session, object.c_str(), object.c_str(), -1);
    dwfl_report_end(session, nullptr, nullptr);
  }
  // A null result is stored as well, so an object that cannot be opened is tried once.
  return modules[object] = module;
}
}  // namespace

std::string symbolized(const std::string& line) {
  const std::string head = run_protocol::call_site_head;
  const std::string offset_mark = run_protocol::call_site_offset;
  // Searched from the right, because the object's path may contain the mark itself.
  const size_t plus = line.rfind(offset_mark);
  if (!line.starts_with(head) || plus == std::string::npos) return line;
  const std::string object = line.substr(head.size(), plus - head.size());
  const uint64_t offset = strtoull(line.c_str() + plus + offset_mark.size(), nullptr, 16);
  Dwfl_Module* module = module_of(object);
  // strtoull gives 0 for text that is not hexadecimal, and with 0 the subtraction below would land
  // before the module.
  if (!module || offset == 0) return line;
  Dwarf_Addr start = 0;
  dwfl_module_info(module, nullptr, &start, nullptr, nullptr, nullptr, nullptr, nullptr);
  // The return address follows the call: the call itself is one byte back.
  const Dwarf_Addr call = start + offset - 1;
  std::string where;
  if (const char* function = dwfl_module_addrname(module, call)) where = function;
  if (Dwfl_Line* source = dwfl_module_getsrc(module, call)) {
    int number = 0;
    if (const char* file = dwfl_lineinfo(source, nullptr, &number, nullptr, nullptr, nullptr)) {
      const char* slash = strrchr(file, '/');
      where +=
          (where.empty() ? "(" : " (") + std::string(slash ? slash + 1 : file) + ":" + std::to_string(number) + ")";
    }
  }
  if (where.empty()) return line;
  return head + where + " in " + line.substr(head.size());
}
