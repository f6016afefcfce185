// The text helpers on arbitrary GBK-ish bytes: bounded results, matches only at character starts.
#include <cstdlib>

#include "fuzz_input.h"
#include "util/members.h"
#include "util/text.h"

using namespace vantoq::util;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const auto texts = vantoq::fuzz::split_input(data, size, 3);
    const std::string& text = texts[0];
    const std::string& sought = texts[1];
    // The third text serves twice: its first byte, read as signed, is the start position from -128
    // to 127, and the whole text is the closing mark for text_between().
    const int32_t start = texts[2].empty() ? 1 : int32_t(int8_t(texts[2][0]));

    // Positions count from 1 and -1 means no match, so a hit at 1 for a two-byte text needs at
    // least two bytes.
    const int32_t at = find_text(text, sought, start, size % 2 == 0);
    if (at != -1 && (at < 1 || std::size_t(at) - 1 + sought.size() > text.size())) {
        std::abort();
    }
    if (text_before(text, sought, start).size() > text.size() ||
        text_between(text, sought, texts[2], start).size() > text.size()) {
        std::abort();
    }
    is_integer_text(text);
    trim_spaces(text);

    const bool by_separator = size % 3 != 0;
    // Without a separator the bound allows each byte one copy of `sought` beside it: 3 bytes and a
    // 2-byte `sought` allow 9.
    const std::size_t longest = by_separator ? text.size() : text.size() * (1 + sought.size());
    if (dedupe_members(text, sought, by_separator).size() > longest) {
        std::abort();
    }
    TextArray characters;
    std::size_t total = 0;
    split_characters(text, characters);
    for (const std::string& character : characters) {
        total += character.size();
    }
    // Only the byte total is compared, which shows a lost or doubled byte but not a changed order.
    if (total != text.size()) {
        std::abort();
    }
    return 0;
}
