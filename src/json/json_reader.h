// Strict JSON (RFC 8259) into a Value, with bounds that hold against hostile pages.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "json/json_value.h"

namespace vantoq::json {

inline constexpr std::size_t kMaxNesting = 512;

// The value of a UTF-8 JSON text: no value for an empty or white-space text; nullopt for a text
// that is not JSON or nests deeper than kMaxNesting. A byte order mark in front is skipped, and a
// NUL after the value ends the text.
std::optional<Value> read_json(std::string_view text);

}  // namespace vantoq::json
