#pragma once
// What a shared object declares, read with readelf.
#include <set>
#include <string>

/// Defined dynamic symbols, each with its version ("name@@version") where it has one.
std::set<std::string> defined_dynamic_symbols(const std::string& library);
/// The DT_NEEDED entries.
std::set<std::string> needed_libraries(const std::string& library);
