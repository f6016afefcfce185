#include "json/json_reader.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vantoq::json {
namespace {

// Builds the document from the parser's events. Ours rather than the library's, for three
// reasons: nesting is refused past kMaxNesting before it costs anything, numbers are kept as
// doubles, and members are collected without the library's per-key search, which makes an
// object of n members cost n squared.
class DocumentBuilder {
public:
    std::optional<Value> take() { return std::move(root_); }

    bool null() { return add(Value(nullptr)); }
    bool boolean(bool value) { return add(Value(value)); }
    bool number_integer(Value::number_integer_t value) { return add(Value(double(value))); }
    bool number_unsigned(Value::number_unsigned_t value) { return add(Value(double(value))); }
    bool number_float(Value::number_float_t value, const std::string&) { return add(Value(value)); }
    bool string(std::string& value) { return add(Value(std::move(value))); }
    bool binary(Value::binary_t&) { return false; }

    bool start_object(std::size_t) { return open(true); }
    bool key(std::string& name) {
        open_.back().key = std::move(name);
        return true;
    }
    bool end_object() { return add(close_object()); }

    bool start_array(std::size_t) { return open(false); }
    bool end_array() {
        Value array(std::move(open_.back().elements));
        open_.pop_back();
        return add(std::move(array));
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

private:
    struct Container {
        bool is_object;
        std::vector<std::pair<std::string, Value>> members;
        Value::array_t elements;
        std::string key;
    };

    bool open(bool is_object) {
        if (open_.size() >= kMaxNesting) {
            return false;
        }
        open_.push_back({is_object, {}, {}, {}});
        return true;
    }

    bool add(Value value) {
        if (open_.empty()) {
            root_ = std::move(value);
        } else if (Container& parent = open_.back(); parent.is_object) {
            parent.members.emplace_back(std::move(parent.key), std::move(value));
        } else {
            parent.elements.push_back(std::move(value));
        }
        return true;
    }

    // A repeated name keeps the place of its first appearance and the value of its last.
    Value close_object() {
        auto members = std::move(open_.back().members);
        open_.pop_back();
        std::vector<bool> repeated(members.size());
        first_seen_.clear();
        for (std::size_t i = 0; i < members.size(); ++i) {
            const auto [first, inserted] = first_seen_.try_emplace(members[i].first, i);
            if (!inserted) {
                members[first->second].second = std::move(members[i].second);
                repeated[i] = true;
            }
        }
        Value object(Value::value_t::object);
        auto& target = object.get_ref<Value::object_t&>();
        target.reserve(first_seen_.size());
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (!repeated[i]) {
                target.emplace_back(std::move(members[i].first), std::move(members[i].second));
            }
        }
        return object;
    }

    std::vector<Container> open_;
    std::unordered_map<std::string_view, std::size_t> first_seen_;
    std::optional<Value> root_;
};

bool is_json_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The code of the \u escape at `at`, or -1 when there is none.
int32_t escaped_code(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') {
        return -1;
    }
    int32_t code = 0;
    for (const char c : text.substr(at + 2, 4)) {
        const int32_t digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
        if (digit == -1) {
            return -1;
        }
        code = code * 16 + digit;
    }
    return code;
}

// JSON lets a string escape a surrogate that has no partner, as a script writes a text cut
// between the halves of a character; the library refuses such a text whole. The lone half stands
// for no character, so it becomes U+FFFD. Nullopt when the text has none.
std::optional<std::string> with_lone_surrogates_replaced(std::string_view text) {
    std::optional<std::string> mended;
    std::size_t copied = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') {
            in_string = !in_string;
            continue;
        }
        if (!in_string || text[i] != '\\') {
            continue;
        }
        const int32_t code = escaped_code(text, i);
        const bool high = code >= 0xD800 && code <= 0xDBFF;
        if (high) {
            const int32_t next = escaped_code(text, i + 6);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                i += 11;
                continue;
            }
        }
        if (high || (code >= 0xDC00 && code <= 0xDFFF)) {
            if (!mended) {
                mended.emplace();
            }
            mended->append(text.substr(copied, i - copied)).append("\\ufffd");
            copied = i + 6;
        }
        i += code == -1 ? 1 : 5;
    }
    if (mended) {
        mended->append(text.substr(copied));
    }
    return mended;
}

}  // namespace

std::optional<Value> read_json(std::string_view text) {
    if (std::all_of(text.begin(), text.end(), is_json_white_space)) {
        return make_no_value();
    }
    const std::optional<std::string> mended = with_lone_surrogates_replaced(text);
    DocumentBuilder builder;
    if (!Value::sax_parse(mended ? std::string_view(*mended) : text, &builder)) {
        return std::nullopt;
    }
    return builder.take();
}

}  // namespace vantoq::json
