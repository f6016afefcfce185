// Runs "导出全部视频" the way a user does: the save dialog is confirmed with a path, and the
// export's log lines are awaited.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "app/query_tool.h"
#include "fake_window.h"

namespace vantoq::app::testing {

// The log lines that the export wrote.
inline std::vector<std::string> export_through_dialog(QueryTool& tool, FakeWindow& window,
                                                      const std::filesystem::path& path) {
    window.set_dialog_answer([path](CommonDialog& dialog) {
        dialog.dialog_chosen_path = path;
        return true;
    });
    const std::size_t before = window.log_messages().size();
    tool.on_export_all();
    EXPECT_TRUE(window.wait_until([&] { return window.log_messages().size() > before; }));
    const auto messages = window.log_messages();
    return {messages.begin() + static_cast<std::ptrdiff_t>(before), messages.end()};
}

}  // namespace vantoq::app::testing
