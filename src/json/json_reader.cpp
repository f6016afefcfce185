#include "json/json_reader.h"

#include <locale.h>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "util/encoding.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantoq::json {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
// Objects up to this size look a repeated name up member by member; larger ones by hash.
constexpr std::size_t kFewMembers = 16;

bool is_json_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_surrogate(int32_t code) {
    return code >= 0xD800 && code <= 0xDFFF;
}

// A byte that a string holds as it is: printable ASCII other than the quote and the backslash.
bool is_plain(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\';
}

// The first byte from `at` that is not plain. Strings are most of a page, so sixteen bytes a step
// where SSE2 is there.
const char* skip_plain(const char* at, const char* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    for (; end - at >= 16; at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // A signed comparison: bytes from 0x80 up count as below the space, as controls do.
        const __m128i stops = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)),
            _mm_cmplt_epi8(block, space));
        if (const int mask = _mm_movemask_epi8(stops); mask != 0) {
            return at + std::countr_zero(unsigned(mask));
        }
    }
#endif
    while (at != end && is_plain(*at)) {
        ++at;
    }
    return at;
}

// The length of the well-formed UTF-8 sequence at `at` (RFC 3629), or 0 when there is none.
std::ptrdiff_t utf8_sequence_length(const char* at, const char* end) {
    const auto byte = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(at[i]); };
    const unsigned char lead = byte(0);
    std::ptrdiff_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (end - at < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::ptrdiff_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

// The code of the \u escape at `at`, or -1 when there is none.
int32_t escaped_code(const char* at, const char* end) {
    if (end - at < 6 || at[0] != '\\' || at[1] != 'u') {
        return -1;
    }
    int32_t code = 0;
    for (const char c : std::string_view(at + 2, 4)) {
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

// One pass over the text straight into the document. Ours rather than the library's parser,
// which copies every byte twice on its way and searches each object for every name: this reads
// strings a block at a time, refuses nesting past kMaxNesting before it costs anything, keeps
// numbers as doubles, and finds repeated names by hash in large objects.
class Reader {
public:
    explicit Reader(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

    std::optional<Value> document() {
        if (at_ != end_ && *at_ == '\xEF' && !skip_byte_order_mark()) {
            return std::nullopt;
        }
        Value root;
        if (!value(root, 0)) {
            return std::nullopt;
        }
        skip_white_space();
        // A NUL ends the text as its end does.
        if (at_ != end_ && *at_ != '\0') {
            return std::nullopt;
        }
        return root;
    }

private:
    bool skip_byte_order_mark() {
        if (end_ - at_ < 3 || at_[1] != '\xBB' || at_[2] != '\xBF') {
            return false;
        }
        at_ += 3;
        return true;
    }

    void skip_white_space() {
        while (at_ != end_ && is_json_white_space(*at_)) {
            ++at_;
        }
    }

    // Skips white space and then `c`, when `c` comes next.
    bool take(char c) {
        skip_white_space();
        if (at_ == end_ || *at_ != c) {
            return false;
        }
        ++at_;
        return true;
    }

    // `depth` is the number of arrays and objects around the value.
    bool value(Value& out, std::size_t depth) {
        skip_white_space();
        if (at_ == end_) {
            return false;
        }
        switch (*at_++) {
            case '{':
                return depth < kMaxNesting && object(out, depth + 1);
            case '[':
                return depth < kMaxNesting && array(out, depth + 1);
            case '"':
                out = Value(Value::value_t::string);
                return string(out.get_ref<std::string&>());
            case 't':
                out = true;
                return literal("rue");
            case 'f':
                out = false;
                return literal("alse");
            case 'n':
                out = nullptr;
                return literal("ull");
            default:
                --at_;
                return number(out);
        }
    }

    bool literal(std::string_view rest) {
        if (std::size_t(end_ - at_) < rest.size() || std::string_view(at_, rest.size()) != rest) {
            return false;
        }
        at_ += rest.size();
        return true;
    }

    bool array(Value& out, std::size_t depth) {
        out = Value(Value::value_t::array);
        auto& elements = out.get_ref<Value::array_t&>();
        if (take(']')) {
            return true;
        }
        do {
            if (!value(elements.emplace_back(), depth)) {
                return false;
            }
        } while (take(','));
        return take(']');
    }

    bool object(Value& out, std::size_t depth) {
        const std::size_t first = members_.size();
        if (!take('}')) {
            do {
                std::string name;
                Value member;
                if (!take('"') || !string(name) || !take(':') || !value(member, depth)) {
                    return false;
                }
                members_.emplace_back(std::move(name), std::move(member));
            } while (take(','));
            if (!take('}')) {
                return false;
            }
        }
        out = Value(Value::value_t::object);
        collect_members(out.get_ref<Value::object_t&>(), first);
        return true;
    }

    // Moves the members read from `first` on into `target`. A repeated name keeps the place of its
    // first appearance and the value of its last.
    void collect_members(Value::object_t& target, std::size_t first) {
        const auto members = std::span(members_).subspan(first);
        target.reserve(members.size());  // the names that a hash points into stay where they are
        if (members.size() > kFewMembers) {
            collect_by_hash(target, members);
        } else {
            for (auto& [name, member] : members) {
                add_member(target, find(target, name), name, member);
            }
        }
        members_.resize(first);
    }

    static void collect_by_hash(Value::object_t& target,
                                std::span<std::pair<std::string, Value>> members) {
        std::unordered_map<std::string_view, std::size_t> places;
        for (auto& [name, member] : members) {
            const auto place = places.find(name);
            Value* const earlier =
                place == places.end() ? nullptr : &(target.begin() + place->second)->second;
            if (add_member(target, earlier, name, member)) {
                places.emplace(target.back().first, target.size() - 1);
            }
        }
    }

    // Gives the value to `earlier`, the member of that name, or adds a member; true when added.
    static bool add_member(Value::object_t& target, Value* earlier, std::string& name,
                           Value& member) {
        if (earlier) {
            *earlier = std::move(member);
            return false;
        }
        target.emplace_back(std::move(name), std::move(member));
        return true;
    }

    static Value* find(Value::object_t& target, const std::string& name) {
        const auto same = std::find_if(target.begin(), target.end(),
                                       [&](const auto& member) { return member.first == name; });
        return same == target.end() ? nullptr : &same->second;
    }

    // The rest of a string whose opening quote has been read.
    bool string(std::string& out) {
        const char* run = at_;
        while (true) {
            at_ = skip_plain(at_, end_);
            if (at_ == end_) {
                return false;
            }
            if (*at_ == '"') {
                out.append(run, at_);
                ++at_;
                return true;
            }
            if (*at_ == '\\') {
                out.append(run, at_);
                if (!escape(out)) {
                    return false;
                }
                run = at_;
                continue;
            }
            // A control character, or a byte from 0x80 up that must begin a UTF-8 sequence.
            // Characters beyond ASCII come in runs, so the run is read before plain bytes again.
            do {
                const std::ptrdiff_t length = utf8_sequence_length(at_, end_);
                if (length == 0) {
                    return false;
                }
                at_ += length;
            } while (at_ != end_ && static_cast<unsigned char>(*at_) >= 0x80);
        }
    }

    bool escape(std::string& out) {
        if (end_ - at_ < 2) {
            return false;
        }
        char c = at_[1];
        switch (c) {
            case 'u':
                return unicode_escape(out);
            case '"':
            case '\\':
            case '/':
                break;
            case 'b':
                c = '\b';
                break;
            case 'f':
                c = '\f';
                break;
            case 'n':
                c = '\n';
                break;
            case 'r':
                c = '\r';
                break;
            case 't':
                c = '\t';
                break;
            default:
                return false;
        }
        out += c;
        at_ += 2;
        return true;
    }

    bool unicode_escape(std::string& out) {
        const int32_t code = escaped_code(at_, end_);
        if (code < 0) {
            return false;
        }
        at_ += 6;
        if (code >= 0xD800 && code <= 0xDBFF) {
            const int32_t low = escaped_code(at_, end_);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                at_ += 6;
                util::append_utf8(out,
                                  0x10000 + ((char32_t(code) - 0xD800) << 10) + (low - 0xDC00));
                return true;
            }
        }
        // JSON lets a string escape a surrogate that has no partner, as a script writes a text
        // cut between the halves of a character. The lone half stands for no character.
        util::append_utf8(out, is_surrogate(code) ? kReplacement : char32_t(code));
        return true;
    }

    std::size_t skip_digits() {
        const char* const start = at_;
        while (at_ != end_ && is_digit(*at_)) {
            ++at_;
        }
        return std::size_t(at_ - start);
    }

    bool number(Value& out) {
        const char* const start = at_;
        const bool negative = at_ != end_ && *at_ == '-';
        at_ += negative;
        const char* const integer = at_;
        const std::size_t integer_digits = skip_digits();
        if (integer_digits == 0 || (*integer == '0' && integer_digits > 1)) {
            return false;
        }
        bool integral = true;
        if (at_ != end_ && *at_ == '.') {
            ++at_;
            if (skip_digits() == 0) {
                return false;
            }
            integral = false;
        }
        if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
            ++at_;
            at_ += at_ != end_ && (*at_ == '+' || *at_ == '-');
            if (skip_digits() == 0) {
                return false;
            }
            integral = false;
        }
        // Nineteen digits always fit 64 bits. An integer and its double round alike from either
        // side of zero, except that -0 is an integer, so zero.
        if (integral && integer_digits <= 19) {
            std::uint64_t magnitude = 0;
            for (const char* digit = integer; digit != at_; ++digit) {
                magnitude = magnitude * 10 + std::uint64_t(*digit - '0');
            }
            const double number = double(magnitude);
            out = negative && magnitude != 0 ? -number : number;
            return true;
        }
        return decimal_number(std::string(start, at_), out);
    }

    // strtod in the C locale: the process locale's decimal point need not be ".", nor one byte.
    // from_chars would refuse an underflow that strtod reads as zero.
    static bool decimal_number(const std::string& text, Value& out) {
        static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
        const double number = strtod_l(text.c_str(), nullptr, c_locale);
        if (!std::isfinite(number)) {
            return false;
        }
        out = number;
        return true;
    }

    const char* at_;
    const char* const end_;
    // The members of every object being read, innermost last.
    std::vector<std::pair<std::string, Value>> members_;
};

}  // namespace

std::optional<Value> read_json(std::string_view text) {
    if (std::all_of(text.begin(), text.end(), is_json_white_space)) {
        return make_no_value();
    }
    return Reader(text).document();
}

}  // namespace vantoq::json
