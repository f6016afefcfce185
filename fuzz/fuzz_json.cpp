// JsonObject on arbitrary page text and paths: parsing, reading along the path and writing back
// never crash, and what it writes is JSON that reads back to the same text once nothing is lost
// in writing. The reader gives the document the library's own parser gives, on the reader's terms.
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "json/json_object.h"
#include "json/json_reader.h"

using namespace vantoq::json;

namespace {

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

// The text with every escaped surrogate that lacks its partner, inside a string, written as the
// escape of U+FFFD: the library refuses those, the reader takes them for U+FFFD.
std::string with_lone_surrogates_replaced(std::string_view text) {
    std::string mended;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') {
            in_string = !in_string;
        }
        const int32_t code = in_string && text[i] == '\\' ? escaped_code(text, i) : -1;
        const bool high = code >= 0xD800 && code <= 0xDBFF;
        const int32_t next = high ? escaped_code(text, i + 6) : -1;
        if (next >= 0xDC00 && next <= 0xDFFF) {
            mended.append(text.substr(i, 12));
            i += 11;
        } else if (high || (code >= 0xDC00 && code <= 0xDFFF)) {
            mended.append("\\ufffd");
            i += 5;
        } else {
            mended += text[i];
            if (in_string && text[i] == '\\' && i + 1 < text.size()) {
                mended += text[++i];
            }
        }
    }
    return mended;
}

std::size_t depth_of(const Value& value) {
    std::size_t deepest = 0;
    if (value.is_structured()) {
        for (const Value& element : value) {
            deepest = std::max(deepest, depth_of(element));
        }
        ++deepest;
    }
    return deepest;
}

void numbers_to_doubles(Value& value) {
    if (value.is_number()) {
        value = value.get<double>();
    } else if (value.is_structured()) {
        for (Value& element : value) {
            numbers_to_doubles(element);
        }
    }
}

// The library's parser, with the reader's bounds and conventions around it.
std::optional<Value> reference_read(std::string_view text) {
    if (text.find_first_not_of(" \t\n\r") == text.npos) {
        return make_no_value();
    }
    Value value = Value::parse(with_lone_surrogates_replaced(text), nullptr, false);
    if (value.is_discarded() || depth_of(value) > kMaxNesting) {
        return std::nullopt;
    }
    numbers_to_doubles(value);
    return value;
}

void check_reader(std::string_view text) {
    const std::optional<Value> read = read_json(text);
    const std::optional<Value> expected = reference_read(text);
    if (read.has_value() != expected.has_value() || (read && read->dump() != expected->dump())) {
        std::abort();
    }
}

// What a document read from `text` writes; nothing when `text` is no JSON.
std::optional<std::string> read_and_written(const std::string& text) {
    JsonObject document;
    if (!document.parse(text)) {
        return std::nullopt;
    }
    return document.to_json();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const auto texts = vantoq::fuzz::split_input(data, size, 2);
    const std::string& page = texts[0];
    const std::string& path = texts[1];
    check_reader(page);

    JsonObject document;
    const bool parsed = document.parse(page);
    document.get_text(path);
    document.get_text(path, true);
    document.count(path);
    document.type_of(path);
    std::vector<std::string> names;
    document.member_names(names, path);
    const JsonObject part = document.get_object(path);
    part.to_json();

    // What a document writes is JSON. Writing gives "?" for a character GBK lacks, so two member
    // names can come out as one, and reading that text back keeps only one of them. Without a "?"
    // nothing was lost and the text reads back as written; with one, the text that the reread
    // document writes does.
    if (!parsed) {
        return 0;
    }
    const std::string written = document.to_json();
    const std::optional<std::string> rewritten = read_and_written(written);
    if (!rewritten) {
        std::abort();
    }
    const bool lossless = written.find('?') == std::string::npos;
    if ((lossless && *rewritten != written) || read_and_written(*rewritten) != rewritten) {
        std::abort();
    }
    return 0;
}
