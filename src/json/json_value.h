// The value model under JsonObject: nlohmann's ordered_json, so members keep document order, with
// two conventions of ours. Every number is stored as a double, as JSON numbers are doubles here;
// and a discarded value stands for "no value", which reads like null but writes as nothing.
#pragma once

#include <nlohmann/json.hpp>

namespace vantoq::json {

using Value = nlohmann::ordered_json;

inline Value make_no_value() {
    return Value(Value::value_t::discarded);
}

inline bool is_null_or_no_value(const Value& value) {
    return value.is_null() || value.is_discarded();
}

}  // namespace vantoq::json
