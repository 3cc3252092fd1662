#pragma once
// Text made safe for JSON strings and for URIs, whatever bytes a path or a
// source line holds.
#include <string>

/// The length of the valid UTF-8 sequence at text[i], or 0.
size_t utf8_length(const std::string& text, size_t i);

/// A JSON string literal, quotes included. Bytes that are not valid UTF-8
/// are taken as Latin-1, so the output is always valid JSON.
std::string json_string(const std::string& text);

/// Letters and digits and the characters of also_kept as they are, every
/// other byte percent-encoded.
std::string percent_encoded(const std::string& text, const char* also_kept);

/// A relative URI reference for a path: '/' kept, everything outside the
/// unreserved characters percent-encoded byte by byte.
std::string uri_path(const std::string& path);
