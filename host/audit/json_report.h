#pragma once
// abihost --json: a report as one JSON object on one line, written on any
// stack with no heap. The text is cut to fit a line, and the object stays
// whole; bytes that are no UTF-8 become U+FFFD, so that any JSON reader
// takes the line.
#include <stddef.h>
#include <stdint.h>

struct json_report_fields {
  int pid;
  const char* program;
  const char* call;
  size_t call_length;
  const char* text;  // without its newline
  size_t text_length;
  bool ipv4;  // a report of the IPv4 watch (-4)
  // -w: the call site, as its object and offset when the object is known,
  // else as an address.
  bool with_site;
  const char* object;  // null when unknown
  uintptr_t offset;    // in the object, or the address
};

/// The object and its newline into out, at most room bytes (room >= 512); its length.
size_t json_report(char* out, size_t room, const json_report_fields& report);
