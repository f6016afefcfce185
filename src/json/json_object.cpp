#include "json/json_object.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>

#include "json/json_path.h"
#include "json/json_reader.h"
#include "json/json_value.h"
#include "json/json_writer.h"
#include "util/encoding.h"
#include "util/text.h"

namespace vantoq::json {

namespace {

bool has_elements(const Value& value) {
    return (value.is_array() || value.is_object()) && !value.empty();
}

Value& last_element(Value& container) {
    return container.is_array() ? container.get_ref<Value::array_t&>().back()
                                : container.get_ref<Value::object_t&>().back().second;
}

void remove_last_element(Value& container) {
    if (container.is_array()) {
        container.get_ref<Value::array_t&>().pop_back();
    } else {
        container.get_ref<Value::object_t&>().pop_back();
    }
}

// Empties every array and object in `value`, innermost first, so that each value is freed where it
// stands: the library's own teardown first moves every value of a document onto a heap stack.
// Edits can nest a document past any depth a text may have, so the way down is a stack of ours.
void empty_innermost_first(Value& value) {
    std::vector<Value*> open;
    if (has_elements(value)) {
        open.push_back(&value);
    }
    while (!open.empty()) {
        Value& container = *open.back();
        if (container.empty()) {
            open.pop_back();
        } else if (Value& last = last_element(container); has_elements(last)) {
            open.push_back(&last);
        } else {
            remove_last_element(container);
        }
    }
}

}  // namespace

struct JsonObject::SharedDocument {
    SharedDocument() = default;
    explicit SharedDocument(Value value) : document(std::move(value)) {}
    SharedDocument(const SharedDocument&) = delete;
    SharedDocument& operator=(const SharedDocument&) = delete;
    ~SharedDocument() { empty_innermost_first(document); }

    Value document = Value::object();
};

namespace {

constexpr std::size_t kMaxTextSize = 64 * 1024 * 1024;
// How far one edit may lengthen an array, so that a hostile index cannot claim gigabytes.
constexpr std::size_t kMaxArrayGrowth = 65536;

// Texts cross the interface as GBK and live in the document as UTF-8. Both ways a text ends at
// its first NUL, as every text of the system does, so a "\u0000" in a string ends its text.
std::string utf8_of(std::string_view gbk) {
    return util::gbk_to_utf8(gbk);
}

std::string gbk_of(std::string_view utf8) {
    return util::utf8_to_gbk(utf8);
}

// A GBK JSON text as UTF-8, or nullopt when it is too large to be taken as a page.
std::optional<std::string> utf8_json_text(std::string_view gbk) {
    if (gbk.size() > kMaxTextSize) {
        return std::nullopt;
    }
    return utf8_of(gbk);
}

std::optional<Value> read_utf8_json(const std::optional<std::string>& text) {
    return text ? read_json(*text) : std::nullopt;
}

// The value of a GBK JSON text: no value for an empty or white-space text, nullopt when the text
// is not JSON or is too large to be taken as a page.
std::optional<Value> read_gbk_json(std::string_view text) {
    return read_utf8_json(utf8_json_text(text));
}

// A GBK path as UTF-8 for `use`. Its text ends at its first NUL as every text does, so an ASCII
// path up to there is its own UTF-8 form, which saves a copy on every read.
template <typename Use>
auto with_utf8_path(JsonPath path, Use use) {
    const auto end = std::find_if(path.begin(), path.end(), [](char c) {
        return c == '\0' || static_cast<unsigned char>(c) >= 0x80;
    });
    if (end == path.end() || *end == '\0') {
        return use(JsonPath(path.begin(), end));
    }
    return use(utf8_of(path));
}

std::optional<Steps> steps_of(JsonPath path, Joining joining) {
    return with_utf8_path(path, [&](std::string_view utf8) { return parse_path(utf8, joining); });
}

// A name or path is its text up to its first NUL, as every text of the system is.
std::string_view up_to_nul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

// A member name is a path joined with a dot always; the empty name joins to a malformed path.
std::optional<Steps> member_steps(std::string_view name) {
    const std::string_view text = up_to_nul(name);
    return text.empty() ? std::nullopt : steps_of(text, Joining::DotAlways);
}

const Value* lookup(const Value& document, JsonPath path, Joining joining) {
    return with_utf8_path(
        path, [&](std::string_view utf8) { return follow_path(document, utf8, joining); });
}

const Value* lookup_member(const Value& document, std::string_view name) {
    const std::string_view text = up_to_nul(name);
    return text.empty() ? nullptr : lookup(document, text, Joining::DotAlways);
}

std::string json_text_of(const Value* value) {
    return value ? gbk_of(write_json(*value)) : "";
}

// The number as printf's "%.<digits>g" writes it in the C locale, whatever the process locale.
std::string number_with_digits(double number, int digits) {
    char text[32];
    char* end =
        std::to_chars(text, text + sizeof text, number, std::chars_format::general, digits).ptr;
    return std::string(text, end);
}

// Integral values below 10^15 as plain digits, any other number to 15 significant digits.
std::string number_as_text(double number) {
    if (std::trunc(number) == number && std::fabs(number) < 1e15) {
        return std::to_string(static_cast<long long>(number));
    }
    return number_with_digits(number, 15);
}

std::string number_as_13_digits(double number) {
    return number_with_digits(number, 13);
}

std::string text_of(const Value* value) {
    if (value == nullptr || is_null_or_no_value(*value)) {
        return "";
    }
    if (value->is_string()) {
        return gbk_of(value->get_ref<const std::string&>());
    }
    if (value->is_number()) {
        return number_as_text(value->get<double>());
    }
    if (value->is_boolean()) {
        return value->get<bool>() ? "-1" : "0";
    }
    return json_text_of(value);
}

double number_of(const Value* value) {
    if (value == nullptr) {
        return 0;
    }
    if (value->is_number()) {
        return value->get<double>();
    }
    if (value->is_boolean()) {
        return value->get<bool>() ? -1 : 0;
    }
    if (value->is_string()) {
        const std::string& text = value->get_ref<const std::string&>();
        double number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (error == std::errc() && end == text.data() + text.size() && std::isfinite(number)) {
            return number;
        }
    }
    return 0;
}

// The object or array in which the last of `steps` is set.
Value* container_of(Value& document, const Steps& steps) {
    Value* container = find_value(document, std::span(steps).first(steps.size() - 1));
    return container && (container->is_object() || container->is_array()) ? container : nullptr;
}

// Sets the member or element that `name` selects in `container` and returns it; nullptr when
// the container takes no such step.
Value* set_step(Value& container, const std::string& name, Value value) {
    if (container.is_object()) {
        Value& member = container[name];
        member = std::move(value);
        return &member;
    }
    const auto index = container.is_array() ? array_index(name) : std::nullopt;
    if (!index || *index >= container.size() + kMaxArrayGrowth) {
        return nullptr;
    }
    auto& elements = container.get_ref<Value::array_t&>();
    if (*index >= elements.size()) {
        elements.resize(*index + 1);  // elements never set are null
    }
    elements[*index] = std::move(value);
    return &elements[*index];
}

// Sets the value at a member path; nothing happens where the path cannot be followed.
void assign(Value& document, const std::optional<Steps>& steps, Value value) {
    Value* container = steps ? container_of(document, *steps) : nullptr;
    if (container) {
        set_step(*container, steps->back(), std::move(value));
    }
}

// Removes one element as a script's splice(index, 1) does: a negative index counts from the end.
void splice_one(Value& array, int64_t index) {
    auto& elements = array.get_ref<Value::array_t&>();
    const auto size = static_cast<int64_t>(elements.size());
    const int64_t start = index < 0 ? std::max<int64_t>(size + index, 0) : index;
    if (start < size) {
        elements.erase(elements.begin() + start);
    }
}

}  // namespace

JsonObject::JsonObject() {
    init_document();
}

JsonObject::JsonObject(std::shared_ptr<SharedDocument> document) : shared(std::move(document)) {}

JsonObject::~JsonObject() {
    release_document();
}

JsonObject::JsonObject(JsonObject&& other) noexcept = default;
JsonObject& JsonObject::operator=(JsonObject&& other) noexcept = default;

JsonObject JsonObject::copy() const {
    return JsonObject(shared);
}

void JsonObject::init_document() {
    shared = std::make_shared<SharedDocument>();
}

void JsonObject::release_document() {
    shared.reset();
}

bool JsonObject::parse(std::string_view json_text) {
    if (!shared) {
        return false;
    }
    const std::optional<std::string> utf8 = utf8_json_text(json_text);
    // The old document goes between the conversion's large allocations and the reading's small
    // ones: the reading then reuses its memory while that is still in cache, and the allocator
    // has no reason to merge it all into large blocks first.
    release_document();
    shared = std::make_shared<SharedDocument>(read_utf8_json(utf8).value_or(Value(nullptr)));
    return !is_null_or_no_value(shared->document);
}

std::string JsonObject::to_json() const {
    return shared ? json_text_of(&shared->document) : "";
}

void JsonObject::set_member(std::string_view name, std::string& value, bool is_json) {
    if (!is_json) {
        if (shared) {
            assign(shared->document, member_steps(name), Value(utf8_of(value)));
        }
        return;
    }
    if (value.empty()) {
        value = "{}";
    }
    set_member_json(name, value);
}

void JsonObject::set_member_json(std::string_view name, std::string_view json_text) {
    if (!shared) {
        return;
    }
    if (auto value = read_gbk_json(json_text)) {
        assign(shared->document, member_steps(name), std::move(*value));
    }
}

void JsonObject::set_member_number(std::string_view name, double number) {
    if (!shared || !std::isfinite(number)) {
        return;
    }
    const std::string text = number_as_13_digits(number);
    double kept = 0;
    std::from_chars(text.data(), text.data() + text.size(), kept);
    assign(shared->document, member_steps(name), Value(kept));
}

double JsonObject::get_member_number(std::string_view name) const {
    return shared ? number_of(lookup_member(shared->document, name)) : 0;
}

std::string JsonObject::get_member_json(std::string_view name) const {
    return shared ? json_text_of(lookup_member(shared->document, name)) : "";
}

std::string JsonObject::get_text(JsonPath path, bool as_json) const {
    if (!shared) {
        return "";
    }
    const Value* value = lookup(shared->document, path, Joining::BracketRule);
    if (as_json) {
        return json_text_of(value);
    }
    // A path joined with a dot reads a number to 13 significant digits; one beginning with "["
    // cannot be so joined and reads it through the plain text form. Any other path selects the
    // same value either way, so it is looked up once.
    if (value && value->is_number() && !path.starts_with('[')) {
        return number_as_13_digits(value->get<double>());
    }
    return text_of(value);
}

JsonObject JsonObject::get_object(JsonPath path) const {
    JsonObject object;
    object.parse(get_text(path, true));
    return object;
}

int32_t JsonObject::count(JsonPath path) const {
    const Value* value = shared ? lookup(shared->document, path, Joining::BracketRule) : nullptr;
    if (value == nullptr) {
        return 0;
    }
    if (is_null_or_no_value(*value)) {
        return -2;
    }
    if (value->is_object() || value->is_array()) {
        return static_cast<int32_t>(
            std::min<std::size_t>(value->size(), std::numeric_limits<int32_t>::max()));
    }
    return 0;
}

void JsonObject::array_push(std::string_view value, JsonPath path, bool raw) {
    const auto steps = steps_of(path, Joining::DotAlways);
    if (!shared || !steps) {
        return;
    }
    Value& document = shared->document;
    Value* target = &document;
    if (!steps->empty()) {
        Value* container = container_of(document, *steps);
        if (container == nullptr) {
            return;
        }
        target = find_value(*container, std::span(*steps).last(1));
        if (target == nullptr || !target->is_array()) {
            target = set_step(*container, steps->back(), Value::array());
        }
    } else if (!document.is_array()) {
        document = Value::array();
    }
    if (target == nullptr) {
        return;
    }
    std::optional<Value> element = raw ? read_gbk_json(value) : Value(utf8_of(value));
    if (element && !element->is_discarded()) {
        target->push_back(std::move(*element));
    }
}

JsonObject JsonObject::get_element_object(int32_t index, JsonPath path) const {
    JsonObject object;
    object.parse(get_element_text(index, path, true));
    return object;
}

std::string JsonObject::get_element_text(int32_t index, JsonPath path, bool as_json) const {
    auto steps = steps_of(path, Joining::DotAlways);
    if (!shared || !steps) {
        return "";
    }
    steps->push_back(std::to_string(index));
    const Value* element = follow(shared->document, *steps);
    return as_json ? json_text_of(element) : text_of(element);
}

void JsonObject::set_element(int32_t index, std::string_view value, bool raw) {
    if (!shared) {
        return;
    }
    std::optional<Value> element = raw ? read_gbk_json(value) : Value(utf8_of(value));
    if (element && !element->is_discarded()) {
        // An array takes no negative index; an object takes it as the name it spells.
        set_step(shared->document, std::to_string(index), std::move(*element));
    }
}

void JsonObject::remove_element(int32_t index) {
    if (shared && shared->document.is_array()) {
        splice_one(shared->document, index);
    }
}

void JsonObject::remove_indexed(std::string_view path) {
    const std::string_view text = up_to_nul(path);
    const auto steps = member_steps(util::text_before(text, "["));
    if (!shared || !steps) {
        return;
    }
    Value* member = find_value(shared->document, *steps);
    if (member == nullptr) {
        // Removing from a member that is not there leaves one without value.
        assign(shared->document, steps, make_no_value());
    } else if (member->is_array()) {
        splice_one(*member, util::to_int32(util::text_between(text, "[", "]")));
    }
}

void JsonObject::reset(JsonValueType kind) {
    if (!shared) {
        return;
    }
    if (kind == JsonValueType::Null || kind == JsonValueType::Object) {
        shared->document = Value::object();
    } else if (kind == JsonValueType::Array) {
        shared->document = Value::array();
    }
}

void JsonObject::set_value(std::string_view value, bool raw) {
    if (!shared) {
        return;
    }
    std::optional<Value> document = raw ? read_gbk_json(value) : Value(utf8_of(value));
    if (document && !document->is_discarded()) {
        shared->document = std::move(*document);
    }
}

bool JsonObject::has_member(std::string_view name) const {
    const Value* member = shared ? lookup_member(shared->document, name) : nullptr;
    return member && !is_null_or_no_value(*member);
}

int32_t JsonObject::member_names(std::vector<std::string>& names, JsonPath path) const {
    std::vector<std::string> found;
    const Value* target = shared ? lookup(shared->document, path, Joining::BracketRule) : nullptr;
    if (target && target->is_object()) {
        for (const auto& member : target->get_ref<const Value::object_t&>()) {
            found.push_back(gbk_of(member.first));
        }
    } else if (target && target->is_array()) {
        for (std::size_t i = 0; i < target->size(); ++i) {
            found.push_back(std::to_string(i));
        }
    }
    names = std::move(found);
    return static_cast<int32_t>(names.size());
}

JsonValueType JsonObject::type_of(JsonPath path) const {
    const Value* value = shared ? lookup(shared->document, path, Joining::DotAlways) : nullptr;
    if (value == nullptr) {
        return JsonValueType::Other;
    }
    switch (value->type()) {
        case Value::value_t::null:
        case Value::value_t::discarded:
            return JsonValueType::Null;
        case Value::value_t::boolean:
            return JsonValueType::Boolean;
        case Value::value_t::number_integer:
        case Value::value_t::number_unsigned:
        case Value::value_t::number_float:
            return JsonValueType::Number;
        case Value::value_t::object:
            return JsonValueType::Object;
        case Value::value_t::array:
            return JsonValueType::Array;
        case Value::value_t::string:
            return JsonValueType::String;
        default:
            return JsonValueType::Other;
    }
}

void JsonObject::clear() {
    if (shared) {
        shared->document = Value::object();
    }
}

}  // namespace vantoq::json
