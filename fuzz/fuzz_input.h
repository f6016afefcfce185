// Splits one fuzzer input into the several texts a routine takes, at 0xFF 0x00 pairs, so that the
// fuzzer can grow each text on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantoq::fuzz {

inline std::vector<std::string> split_input(const uint8_t* data, std::size_t size,
                                            std::size_t parts) {
    std::vector<std::string> texts(parts);
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    for (std::size_t i = 0; i < parts; ++i) {
        const std::size_t end =
            i + 1 == parts ? input.npos : input.find(std::string_view("\xFF\0", 2), at);
        texts[i] = std::string(input.substr(at, end == input.npos ? input.npos : end - at));
        if (end == input.npos) {
            break;
        }
        at = end + 2;
    }
    return texts;
}

}  // namespace vantoq::fuzz
