// A fresh file in the temporary directory that is removed again with its owner, for the CA
// certificates that tests write and trust.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace vantoq::test {

class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& prefix, const std::string& content = {}) {
        path_ = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        const int file = ::mkstemp(path_.data());
        if (file == -1) {
            throw std::runtime_error("no temporary file");
        }
        ::close(file);
        if (!content.empty()) {
            std::ofstream(path_, std::ios::binary) << content;
        }
    }
    ~TemporaryFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace vantoq::test
