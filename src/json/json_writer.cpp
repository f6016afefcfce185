/*
 * Turns a Value tree into JSON text without white space, and a double into the shortest text that
 * reads back as the same number. A root with a value goes to a one-use Writer, which emits scalars
 * at once and pushes a Frame for an array or object. A loop then advances the innermost frame by
 * one element or member until the stack is empty, so output order is document order. Number
 * formatting keeps no state, and the path reader shares it to spell long indexes.
 */
#include "json/json_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <vector>

namespace vantoq::json {
namespace {

struct CodeRange {
    char32_t first;
    char32_t last;
};

// Characters written as \u escapes: controls, and the invisible and line-breaking characters
// that a reader of the text could mistake or drop.
constexpr std::array kEscaped{
    CodeRange{0x0000, 0x001F}, CodeRange{0x007F, 0x009F}, CodeRange{0x00AD, 0x00AD},
    CodeRange{0x0600, 0x0604}, CodeRange{0x070F, 0x070F}, CodeRange{0x17B4, 0x17B5},
    CodeRange{0x200C, 0x200F}, CodeRange{0x2028, 0x202F}, CodeRange{0x2060, 0x206F},
    CodeRange{0xFEFF, 0xFEFF}, CodeRange{0xFFF0, 0xFFFF},
};

bool is_escaped(char32_t code) {
    for (const CodeRange& range : kEscaped) {
        if (code >= range.first && code <= range.last) {
            return true;
        }
    }
    return false;
}

// Judges by the lead byte alone and checks no continuation bytes, so the text has to be UTF-8
// already.
std::size_t utf8_sequence_length(unsigned char lead) {
    if (lead >= 0xF0) {
        return 4;
    }
    if (lead >= 0xE0) {
        return 3;
    }
    return lead >= 0xC0 ? 2 : 1;
}

char32_t decode_utf8(std::string_view sequence) {
    const auto byte = [&](std::size_t i) {
        return char32_t(static_cast<unsigned char>(sequence[i]));
    };
    if (sequence.size() == 1) {
        return byte(0);
    }
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for two, three or four
    // bytes. E2 80 A8 gives 2, then 0x80, then 0x2028, which is in the escaped ranges.
    char32_t code = byte(0) & (0xFF >> (sequence.size() + 1));
    for (std::size_t i = 1; i < sequence.size(); ++i) {
        code = (code << 6) | (byte(i) & 0x3F);
    }
    return code;
}

void write_escape(std::string& out, char32_t code) {
    static constexpr char kHex[] = "0123456789abcdef";
    switch (code) {
        case '\b':
            out += "\\b";
            return;
        case '\t':
            out += "\\t";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\f':
            out += "\\f";
            return;
        case '\r':
            out += "\\r";
            return;
        default:
            break;
    }
    out += "\\u";
    // Four hex digits, highest first, are enough because no range in kEscaped goes past 0xFFFF; a
    // range above that would need surrogate pairs here.
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += kHex[(code >> shift) & 0xF];
    }
}

void write_string(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The fast path stops short of 0x7F, because DEL is in the escaped ranges and must go
        // through the lookup below.
        if (lead >= 0x20 && lead < 0x7F) {
            if (lead == '"' || lead == '\\') {
                out += '\\';
            }
            out += char(lead);
            ++i;
            continue;
        }
        const std::string_view sequence = text.substr(i, utf8_sequence_length(lead));
        const char32_t code = decode_utf8(sequence);
        if (is_escaped(code)) {
            write_escape(out, code);
        } else {
            out += sequence;
        }
        i += sequence.size();
    }
    out += '"';
}

// Writes with a stack of its own rather than recursion: edits can nest a document deeper than
// any parsed text, and the call stack must not be what bounds that.
class Writer {
public:
    std::string write(const Value& root) {
        // A scalar root leaves the stack empty, so the loop is skipped and the text is already
        // complete.
        write_value(root);
        while (!open_.empty()) {
            if (!write_next(open_.back())) {
                out_ += open_.back().container->is_object() ? '}' : ']';
                open_.pop_back();
            }
        }
        return std::move(out_);
    }

private:
    // Points into the document being written, which must stay unchanged until the text is done.
    struct Frame {
        const Value* container;
        std::size_t next = 0;
        bool wrote_any = false;
    };

    // Writes the next element or member of `frame`, or returns false when none is left. A member
    // without value is skipped; an element without value writes as null.
    bool write_next(Frame& frame) {
        const Value* value = nullptr;
        if (frame.container->is_object()) {
            const auto& members = frame.container->get_ref<const Value::object_t&>();
            auto member = members.begin() + frame.next;
            while (member != members.end() && member->second.is_discarded()) {
                ++member;
            }
            // Stores the position after the skipped members, so they are not scanned again. With
            // a, a discarded b, and c, the second call moves from 1 to 2, writes c and leaves 3.
            frame.next = member - members.begin();
            if (member == members.end()) {
                return false;
            }
            // Comes only once a member with a value is found, so skipped members at the end leave
            // no trailing comma.
            write_separator(frame);
            write_string(out_, member->first);
            out_ += ':';
            value = &member->second;
        } else {
            const auto& elements = frame.container->get_ref<const Value::array_t&>();
            if (frame.next == elements.size()) {
                return false;
            }
            write_separator(frame);
            value = &elements[frame.next];
        }
        ++frame.next;
        write_value(*value);  // may open a frame, so `frame` is not touched after this
        return true;
    }

    // Relies on its own flag rather than on `next`, which also moves past skipped members that
    // wrote nothing.
    void write_separator(Frame& frame) {
        if (frame.wrote_any) {
            out_ += ',';
        }
        frame.wrote_any = true;
    }

    void write_value(const Value& value) {
        switch (value.type()) {
            case Value::value_t::object:
                out_ += '{';
                open_.push_back({&value});
                break;
            case Value::value_t::array:
                out_ += '[';
                open_.push_back({&value});
                break;
            case Value::value_t::string:
                write_string(out_, value.get_ref<const std::string&>());
                break;
            case Value::value_t::boolean:
                out_ += value.get<bool>() ? "true" : "false";
                break;
            case Value::value_t::number_integer:
            case Value::value_t::number_unsigned:
            case Value::value_t::number_float:
                out_ += number_text(value.get<double>());
                break;
            // Takes null and a discarded array element, which must still fill its place so that
            // later elements keep their index.
            default:
                out_ += "null";
                break;
        }
    }

    std::string out_;
    std::vector<Frame> open_;
};

}  // namespace

std::string write_json(const Value& value) {
    return value.is_discarded() ? std::string() : Writer().write(value);
}

std::string number_text(double number) {
    if (!std::isfinite(number)) {
        return "null";
    }
    if (number == 0) {
        return "0";  // negative zero too
    }
    // The shortest digits that read back as the number, in the form d.ddde±x.
    std::array<char, 32> buffer{};
    // The sign is left out here and put back below, so the first character is always a digit. At
    // most 17 digits, a point and a three-digit exponent fit the buffer easily.
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(number),
                                   std::chars_format::scientific)
                         .ptr;
    const std::string_view scientific(buffer.data(), end - buffer.data());
    const std::size_t e = scientific.find('e');
    std::string digits(1, scientific[0]);
    // Without a fraction, as in 1e+21, the "e" stands at index 1 and there is no point to step
    // over.
    if (e > 1) {
        digits += scientific.substr(2, e - 2);
    }
    int exponent = 0;
    // Starts past the sign because from_chars does not accept "+".
    std::from_chars(scientific.data() + e + 2, end, exponent);
    if (scientific[e + 1] == '-') {
        exponent = -exponent;
    }

    // The number is 0.digits times ten to the power n.
    const int n = exponent + 1;
    const int k = int(digits.size());
    std::string text = number < 0 ? "-" : "";
    // Whole numbers up to 21 digits are padded with zeros: 1500 is 1.5e+03, so digits 15, n = 4, k
    // = 2, and two zeros follow.
    if (k <= n && n <= 21) {
        text += digits + std::string(n - k, '0');
    } else if (0 < n && n <= 21) {
        // The point falls inside the digits: 12.5 has digits 125 and n = 2.
        text += digits.substr(0, n) + "." + digits.substr(n);
    } else if (-6 < n && n <= 0) {
        // 0.00001 has n = -4, so four zeros go before the 1; 1e-7 has n = -6 and takes the
        // exponent form.
        text += "0." + std::string(-n, '0') + digits;
    } else {
        text += digits.front();
        if (k > 1) {
            text += '.';
            text.append(digits, 1);
        }
        text += n - 1 < 0 ? "e-" : "e+";
        text += std::to_string(std::abs(n - 1));
    }
    return text;
}

}  // namespace vantoq::json
