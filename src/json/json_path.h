// Member paths, parsed as data: a path is a chain of steps and nothing in it is evaluated.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_value.h"

namespace vantoq::json {

// How an operation joins its path to the document.
enum class Joining {
    BracketRule,  // a path beginning with "[" continues the document directly, any other after "."
    DotAlways,    // "." always goes between, so a path beginning with "[" is malformed
};

// The member names that the steps select, in order; an index step gives its decimal text.
using Steps = std::vector<std::string>;

// The steps of a UTF-8 path; nullopt when the joined path is not a well-formed chain. An empty
// path has no steps: it names the document itself.
std::optional<Steps> parse_path(std::string_view path, Joining joining);

// The value that a UTF-8 path selects from `document`, read as it is followed: as follow does with
// the steps of parse_path, and nullptr for a malformed path.
const Value* follow_path(const Value& document, std::string_view path, Joining joining);

// The array index that `name` spells in plain decimal form ("0", "12", not "012" or "-1").
std::optional<std::size_t> array_index(std::string_view name);

// The value that `steps` select from `document`: a no-value Value where a member or element is
// missing, nullptr where the path cannot be followed (a step from null or from no value).
const Value* follow(const Value& document, std::span<const std::string> steps);

// As follow, for editing: the value the steps select, or nullptr where there is none.
Value* find_value(Value& document, std::span<const std::string> steps);

}  // namespace vantoq::json
