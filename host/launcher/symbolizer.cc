/*
 * Turns a call site line with an object and an offset into one that also names the function,
 * source file and line. The text is split into object and offset, the object is opened through
 * libdw at most once, and the address before the return address is looked up in it. Whatever
 * cannot be found is left out, down to handing back the line unchanged. The library table and the
 * opened modules are function-local statics shared by all later calls.
 */
#include "symbolizer.h"

#include <dlfcn.h>
#include <elfutils/libdwfl.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "run_protocol.h"

namespace {
/// libdw, loaded on the first call site to name: a run without -w never
/// pays for loading it and its compression libraries.
struct libdw_functions {
  decltype(&dwfl_build_id_find_elf) find_elf;
  decltype(&dwfl_standard_find_debuginfo) find_debuginfo;
  decltype(&dwfl_offline_section_address) section_address;
  decltype(&dwfl_begin) begin;
  decltype(&dwfl_report_offline) report_offline;
  decltype(&dwfl_report_end) report_end;
  decltype(&dwfl_module_info) module_info;
  decltype(&dwfl_module_addrname) module_addrname;
  decltype(&dwfl_module_getsrc) module_getsrc;
  decltype(&dwfl_lineinfo) lineinfo;
  decltype(&dwfl_line_comp_dir) line_comp_dir;
  // The session is given this struct's address, not a copy, so it has to outlive every session.
  Dwfl_Callbacks callbacks;
  bool loaded;
};

// Fills function from the library and returns false if the name is absent; the pointer's type
// comes from the field passed in.
template <typename Function>
bool find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

// The lookup runs once and its failure is remembered too: without the library or any one of the
// functions, every call returns null.
const libdw_functions* libdw() {
  static libdw_functions dw = [] {
    libdw_functions f{};
    void* library = dlopen("libdw.so.1", RTLD_NOW | RTLD_LOCAL);
    // The chain stops at the first name not found and leaves the later pointers null, which is why
    // loaded must be checked before any of them is called.
    f.loaded = library && find(library, "dwfl_build_id_find_elf", f.find_elf) &&
               find(library, "dwfl_standard_find_debuginfo", f.find_debuginfo) &&
               find(library, "dwfl_offline_section_address", f.section_address) &&
               find(library, "dwfl_begin", f.begin) && find(library, "dwfl_report_offline", f.report_offline) &&
               find(library, "dwfl_report_end", f.report_end) && find(library, "dwfl_module_info", f.module_info) &&
               find(library, "dwfl_module_addrname", f.module_addrname) &&
               find(library, "dwfl_module_getsrc", f.module_getsrc) && find(library, "dwfl_lineinfo", f.lineinfo) &&
               find(library, "dwfl_line_comp_dir", f.line_comp_dir);
    // The null last member leaves libdwfl its default search path for separate debug files.
    f.callbacks = {f.find_elf, f.find_debuginfo, f.section_address, nullptr};
    return f;
  }();
  return dw.loaded ? &dw : nullptr;
}

/// One session per object, kept for the run: call sites repeat.
Dwfl_Module* module_of(const libdw_functions& dw, const std::string& object) {
  static std::map<std::string, Dwfl_Module*> modules;
  auto found = modules.find(object);
  if (found != modules.end()) return found->second;
  Dwfl_Module* module = nullptr;
  if (Dwfl* session = dw.begin(&dw.callbacks)) {
    // With -1 for the descriptor, libdwfl opens the file by its name. The module belongs to the
    // session, which therefore is not ended here.
    module = dw.report_offline(session, object.c_str(), object.c_str(), -1);
    dw.report_end(session, nullptr, nullptr);
  }
  // A null is stored as well, so an object that could not be opened is not tried again for each of
  // its sites.
  return modules[object] = module;
}
}  // namespace

source_place place_of(const std::string& object, uint64_t offset) {
  source_place place;
  const libdw_functions* dw = libdw();
  // Offset 0 has no byte before it in the object, and it is also what unreadable hex digits parse
  // to, so it yields an empty place.
  Dwfl_Module* module = dw && offset ? module_of(*dw, object) : nullptr;
  if (!module) return place;
  Dwarf_Addr start = 0;
  // Start is where libdwfl placed the module in its own address space, not where the program had
  // it. With start 0x10000 and offset 0x1234, the address looked up is 0x11233.
  dw->module_info(module, nullptr, &start, nullptr, nullptr, nullptr, nullptr, nullptr);
  // The return address follows the call: the call itself is one byte back.
  const Dwarf_Addr call = start + offset - 1;
  if (const char* function = dw->module_addrname(module, call)) place.function = function;
  if (Dwfl_Line* source = dw->module_getsrc(module, call)) {
    if (const char* file = dw->lineinfo(source, nullptr, &place.line, nullptr, nullptr, nullptr)) {
      place.file = file;
      // A relative name is joined to its compilation directory: src/a.c compiled in /build becomes
      // /build/src/a.c.
      const char* directory = file[0] == '/' ? nullptr : dw->line_comp_dir(source);
      if (directory && *directory) place.file = std::string(directory) + "/" + file;
    }
  }
  return place;
}

std::string symbolized(const std::string& line) {
  const std::string head = run_protocol::call_site_head;
  const std::string offset_mark = run_protocol::call_site_offset;
  // The last mark is taken, because the object's own path may contain the same text.
  const size_t plus = line.rfind(offset_mark);
  if (!line.starts_with(head) || plus == std::string::npos) return line;
  const std::string object = line.substr(head.size(), plus - head.size());
  const source_place place = place_of(object, strtoull(line.c_str() + plus + offset_mark.size(), nullptr, 16));
  std::string where = place.function;
  if (!place.file.empty()) {
    const size_t slash = place.file.rfind('/');
    where += (where.empty() ? "(" : " (") + place.file.substr(slash == std::string::npos ? 0 : slash + 1) + ":" +
             std::to_string(place.line) + ")";
  }
  if (where.empty()) return line;
  return head + where + " in " + line.substr(head.size());
}
