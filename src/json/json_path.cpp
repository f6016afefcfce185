#include "json/json_path.h"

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

// Reads one chain of steps. Anything outside the grammar makes the whole path malformed.
class PathReader {
public:
    explicit PathReader(std::string_view path) : path_(path) {}

    std::optional<Steps> read(bool starts_with_name) {
        if (starts_with_name && !read_name()) {
            return std::nullopt;
        }
        while (pos_ < path_.size()) {
            const char c = path_[pos_++];
            if (!(c == '.' ? read_name() : c == '[' && read_bracket())) {
                return std::nullopt;
            }
        }
        return std::move(steps_);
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
        steps_.emplace_back(path_.substr(start, pos_ - start));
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

    bool read_quoted(char quote) {
        std::string name;
        for (++pos_; pos_ < path_.size(); ++pos_) {
            char c = path_[pos_];
            if (c == quote) {
                ++pos_;
                steps_.push_back(std::move(name));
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
            name += c;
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
        double index = 0;
        if (std::from_chars(digits.data(), digits.data() + digits.size(), index).ec !=
            std::errc()) {
            return false;
        }
        steps_.push_back(number_text(index));
        return true;
    }

    std::string_view path_;
    std::size_t pos_ = 0;
    Steps steps_;
};

const Value& no_value() {
    static const Value value = make_no_value();
    return value;
}

// The member or element that one step selects, or nullptr when there is none.
const Value* select(const Value& container, const std::string& name) {
    if (container.is_object()) {
        const auto found = container.find(name);
        return found == container.end() ? nullptr : &*found;
    }
    if (container.is_array()) {
        const auto index = array_index(name);
        return index && *index < container.size() ? &container[*index] : nullptr;
    }
    return nullptr;
}

}  // namespace

std::optional<Steps> parse_path(std::string_view path, Joining joining) {
    if (path.empty()) {
        return Steps();
    }
    const bool continues_directly = joining == Joining::BracketRule && path[0] == '[';
    return PathReader(path).read(!continues_directly);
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
        if (is_null_or_no_value(*current)) {
            return nullptr;
        }
        const Value* selected = select(*current, name);
        current = selected ? selected : &no_value();
    }
    return current;
}

Value* find_value(Value& document, std::span<const std::string> steps) {
    const Value* found = follow(document, steps);
    // What follow finds lies inside `document`, which is not const; no value is never handed out.
    return found == nullptr || found->is_discarded() ? nullptr : const_cast<Value*>(found);
}

}  // namespace vantoq::json
