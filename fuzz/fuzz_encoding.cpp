// Code-page conversion on arbitrary bytes: never fails, and what GBK holds survives a round trip.
#include <cstdlib>
#include <string>

#include "util/encoding.h"

using namespace vantoq::util;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string gbk = utf8_to_gbk(input);
    const std::string utf8 = gbk_to_utf8(gbk);
    if (gbk.find('\0') != std::string::npos || utf8_to_gbk(utf8) != gbk) {
        std::abort();
    }
    return 0;
}
