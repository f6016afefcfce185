// JsonObject on arbitrary page text and paths: parsing, reading along the path and writing back
// never crash, and what it writes is JSON it reads back the same.
#include <cstdlib>

#include "fuzz_input.h"
#include "json/json_object.h"

using namespace vantoq::json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const auto texts = vantoq::fuzz::split_input(data, size, 2);
    const std::string& page = texts[0];
    const std::string& path = texts[1];

    JsonObject document;
    document.parse(page);
    document.get_text(path);
    document.get_text(path, true);
    document.count(path);
    document.type_of(path);
    std::vector<std::string> names;
    document.member_names(names, path);
    const JsonObject part = document.get_object(path);
    part.to_json();

    const std::string written = document.to_json();
    JsonObject reread;
    reread.parse(written);
    if (reread.to_json() != written) {
        std::abort();
    }
    return 0;
}
