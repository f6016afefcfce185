// Exports that cannot be written whole: a disk that fills up in the middle of a line, and a
// read-only folder. The log counts the lines lost instead of reporting success, the file keeps
// what it held before, and no line is left in it half-written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "app/query_tool.h"
#include "export_through_dialog.h"
#include "fake_window.h"

namespace vantoq::app {
namespace {

using ::testing::ElementsAre;
namespace fs = std::filesystem;

// Files of this process may grow to `bytes` and no further while it lives: a disk that is full
// from that size on. A write that would cross it stores what fits and reports the rest unwritten.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : signal_handler_(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        const rlimit limited{bytes, saved_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, signal_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*signal_handler_)(int);
};

// A folder that nobody, root included, may write into while this lives: a read-only bind mount
// of the folder onto itself where mounts are permitted, else for a user other than root its
// permission bits.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(fs::path path) : path_(std::move(path)) {
        mounted_ = ::mount(path_.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) == 0;
        if (mounted_) {
            ::mount(nullptr, path_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr);
        } else if (::geteuid() != 0) {
            set_permissions(fs::perms::owner_read | fs::perms::owner_exec);
        }
    }
    ~ReadOnlyFolder() {
        if (mounted_) {
            ::umount2(path_.c_str(), MNT_DETACH);
        } else {
            set_permissions(fs::perms::owner_all);
        }
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // True when no file can be made inside: neither way worked when false.
    bool holds() const {
        const fs::path probe = path_ / "probe";
        std::ofstream(probe) << "x";
        std::error_code read_only;
        return !fs::remove(probe, read_only);
    }

private:
    void set_permissions(fs::perms perms) {
        fs::permissions(path_, perms);
        for (const auto& entry : fs::directory_iterator(path_)) {
            fs::permissions(entry.path(), perms & ~fs::perms::owner_exec);
        }
    }

    fs::path path_;
    bool mounted_ = false;
};

class ExportFaultTest : public ::testing::Test {
protected:
    static constexpr const char* kEarlier = "earlier\r\n";

    ExportFaultTest() {
        fs::create_directories(directory_);
        for (int i = 0; i < 3; ++i) {
            window_.add_row({std::to_string(i + 1), "", "", "", "play" + std::to_string(i)});
        }
    }
    ~ExportFaultTest() override { fs::remove_all(directory_); }

    std::vector<std::string> export_to(const fs::path& path) {
        return testing::export_through_dialog(tool_, window_, path);
    }
    static std::string contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void write(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    const fs::path directory_ = fs::temp_directory_path() /
                                ("vantoq-export-fault-" + std::to_string(::getpid()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    testing::FakeWindow window_;
    QueryTool tool_{window_, [](QueryTool&) {}};
};

TEST_F(ExportFaultTest, DiskFullingUpMidLineLeavesNoHalfLine) {
    const fs::path file = directory_ / "out.txt";
    write(file, kEarlier);
    // Room for the first line and three bytes of the second.
    const std::size_t room = std::string(kEarlier).size() + std::string("play0\r\n").size() + 3;
    {
        const FileSizeLimit disk(room);
        EXPECT_THAT(export_to(file), ElementsAre("导出失败：2"));
    }
    EXPECT_EQ(contents(file), std::string(kEarlier) + "play0\r\n");

    // Once there is room again, the next export continues on a whole line.
    EXPECT_THAT(export_to(file), ElementsAre("导出完成"));
    EXPECT_EQ(contents(file), std::string(kEarlier) + "play0\r\nplay0\r\nplay1\r\nplay2\r\n");
}

TEST_F(ExportFaultTest, ReadOnlyFolderKeepsItsFilesAndGetsNoNewOne) {
    const fs::path folder = directory_ / "read-only";
    fs::create_directories(folder);
    write(folder / "kept.txt", kEarlier);
    const ReadOnlyFolder read_only(folder);
    if (!read_only.holds()) {
        GTEST_SKIP() << "neither a read-only bind mount nor permission bits keep " << folder
                     << " from being written here";
    }
    EXPECT_THAT(export_to(folder / "kept.txt"), ElementsAre("导出失败：3"));
    EXPECT_EQ(contents(folder / "kept.txt"), kEarlier);
    EXPECT_THAT(export_to(folder / "new.txt"), ElementsAre("导出失败：3"));
    EXPECT_FALSE(fs::exists(folder / "new.txt"));
}

}  // namespace
}  // namespace vantoq::app
