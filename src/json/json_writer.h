// Compact JSON text in the form the system's readers expect: no white space, members in document
// order, members without value left out, and numbers in ECMAScript's Number-to-String form.
#pragma once

#include <string>

#include "json/json_value.h"

namespace vantoq::json {

// The UTF-8 JSON text of `value`; "" when it is no value.
std::string write_json(const Value& value);

// ECMAScript's Number::toString: 18, 0.5, 100000000000000000000, 1e+21, 1e-7; "null" when the
// number is not finite, as JSON has no form for it.
std::string number_text(double number);

}  // namespace vantoq::json
