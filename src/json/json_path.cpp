#include "json/json_path.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "json/json_writer.h"

namespace vantoq::json {
namespace {

bool is_identifier_start(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$' ||
           byte >= 0x80;  // letters beyond ASCII, as script identifiers allow them
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_escape_or_line_break(char c) {
    return c == '\\' || c == '\n' || c == '\r';
}

// The longest index whose digits are its own shortest decimal text: every integer of up to 15
// digits is exact in a double.
constexpr std::size_t kExactIndexDigits = 15;

// Reads one chain of steps, handing each step's name to `take_step` as it is read; a name is valid
// only for that call. Anything outside the grammar makes the whole path malformed.
class PathReader {
public:
    explicit PathReader(std::string_view path) : path_(path) {}

    // False when the path is malformed or `take_step` refuses a step.
    template <typename TakeStep>
    bool read(bool starts_with_name, TakeStep take_step) {
        if (starts_with_name && !(read_name() && take_step(name_))) {
            return false;
        }
        while (pos_ < path_.size()) {
            const char c = path_[pos_++];
            if (!(c == '.' ? read_name() : c == '[' && read_bracket()) || !take_step(name_)) {
                return false;
            }
        }
        return true;
    }

private:
    bool read_name() {
        const std::size_t start = pos_;
        if (pos_ == path_.size() || !is_identifier_start(path_[pos_])) {
            return false;
        }
        while (pos_ < path_.size() && (is_identifier_start(path_[pos_]) || is_digit(path_[pos_]))) {
            ++pos_;
        }
        name_ = path_.substr(start, pos_ - start);
        return true;
    }

    // After "[": a quoted name or a decimal index, then "]".
    bool read_bracket() {
        if (pos_ == path_.size()) {
            return false;
        }
        const char c = path_[pos_];
        const bool read = (c == '\'' || c == '"') ? read_quoted(c) : read_index();
        return read && pos_ < path_.size() && path_[pos_++] == ']';
    }

    // A name without escapes or line breaks is read where it stands.
    bool read_quoted(char quote) {
        const std::size_t start = ++pos_;
        const std::size_t close = path_.find(quote, start);
        if (close == std::string_view::npos) {
            return false;
        }
        const std::string_view plain = path_.substr(start, close - start);
        if (std::any_of(plain.begin(), plain.end(), is_escape_or_line_break)) {
            return read_escaped(quote);
        }
        name_ = plain;
        pos_ = close + 1;
        return true;
    }

    bool read_escaped(char quote) {
        scratch_.clear();
        for (; pos_ < path_.size(); ++pos_) {
            char c = path_[pos_];
            if (c == quote) {
                ++pos_;
                name_ = scratch_;
                return true;
            }
            if (c == '\n' || c == '\r') {
                return false;
            }
            if (c == '\\') {
                if (++pos_ == path_.size()) {
                    return false;
                }
                c = path_[pos_];
                if (c != '\\' && c != '\'' && c != '"') {
                    return false;
                }
            }
            scratch_ += c;
        }
        return false;
    }

    // The name an index selects is the number's own text, as a script would spell it.
    bool read_index() {
        const std::size_t start = pos_;
        while (pos_ < path_.size() && is_digit(path_[pos_])) {
            ++pos_;
        }
        const std::string_view digits = path_.substr(start, pos_ - start);
        if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) {
            return false;
        }
        if (digits.size() <= kExactIndexDigits) {
            name_ = digits;
            return true;
        }
        double index = 0;
        if (std::from_chars(digits.data(), digits.data() + digits.size(), index).ec !=
            std::errc()) {
            return false;
        }
        scratch_ = number_text(index);
        name_ = scratch_;
        return true;
    }

    std::string_view path_;
    std::size_t pos_ = 0;
    std::string_view name_;
    std::string scratch_;
};

bool read_path(std::string_view path, Joining joining, auto take_step) {
    const bool continues_directly = joining == Joining::BracketRule && path.starts_with('[');
    return PathReader(path).read(!continues_directly, take_step);
}

const Value& no_value() {
    static const Value value = make_no_value();
    return value;
}

// The member or element that one step selects, or nullptr when there is none.
const Value* select(const Value& container, std::string_view name) {
    if (container.is_object()) {
        const auto& members = container.get_ref<const Value::object_t&>();
        const auto found = std::find_if(members.begin(), members.end(),
                                        [&](const auto& member) { return member.first == name; });
        return found == members.end() ? nullptr : &found->second;
    }
    if (container.is_array()) {
        const auto index = array_index(name);
        return index && *index < container.size() ? &container[*index] : nullptr;
    }
    return nullptr;
}

// One step on from `current`: nullptr where it cannot be taken (from null or from no value).
const Value* step_from(const Value& current, std::string_view name) {
    if (is_null_or_no_value(current)) {
        return nullptr;
    }
    const Value* selected = select(current, name);
    return selected ? selected : &no_value();
}

}  // namespace

std::optional<Steps> parse_path(std::string_view path, Joining joining) {
    Steps steps;
    const bool well_formed = path.empty() || read_path(path, joining, [&](std::string_view name) {
                                 steps.emplace_back(name);
                                 return true;
                             });
    return well_formed ? std::optional(std::move(steps)) : std::nullopt;
}

const Value* follow_path(const Value& document, std::string_view path, Joining joining) {
    const Value* current = &document;
    // A step that cannot be taken decides the outcome as a malformed rest would: nothing.
    const bool followed = path.empty() || read_path(path, joining, [&](std::string_view name) {
                              current = step_from(*current, name);
                              return current != nullptr;
                          });
    return followed ? current : nullptr;
}

std::optional<std::size_t> array_index(std::string_view name) {
    constexpr std::uint64_t kIndexLimit = 0xFFFFFFFF;  // array indexes stop below 2^32 - 1
    std::uint64_t index = 0;
    const char* end = name.data() + name.size();
    const auto [ptr, error] = std::from_chars(name.data(), end, index);
    if (name.empty() || ptr != end || error != std::errc() || (name.size() > 1 && name[0] == '0') ||
        index >= kIndexLimit) {
        return std::nullopt;
    }
    return std::size_t(index);
}

const Value* follow(const Value& document, std::span<const std::string> steps) {
    const Value* current = &document;
    for (const std::string& name : steps) {
        current = step_from(*current, name);
        if (current == nullptr) {
            return nullptr;
        }
    }
    return current;
}

Value* find_value(Value& document, std::span<const std::string> steps) {
    const Value* found = follow(document, steps);
    // What follow finds lies inside `document`, which is not const; no value is never handed out.
    return found == nullptr || found->is_discarded() ? nullptr : const_cast<Value*>(found);
}

}  // namespace vantoq::json
