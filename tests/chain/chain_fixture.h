// Whole query chains through the fake window against the stand-in service, run in-process on
// free ports.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/dispatch.h"
#include "app/query_tool.h"
#include "app/video_row.h"
#include "fake_window.h"
#include "service/stand_in.h"
#include "temporary_file.h"
#include "util/encoding.h"
#include "web/ca_trust.h"

namespace vantoq::app {

class ChainTest : public ::testing::Test {
protected:
    ChainTest() : stand_in_(service::StandInOptions{.ca_file = ca_path_}) {
        web::set_extra_ca_file(ca_path_);
        tool_.emplace(window_, query_dispatcher(endpoints()));
    }
    ~ChainTest() override { tool_.reset(); }

    Endpoints endpoints() const {
        const std::string host = stand_in_.host();
        return {host, host, host, stand_in_.signature_service_url()};
    }
    std::string link(const std::string& code) const { return stand_in_.share_link(code); }
    std::string origin() const { return "https://" + stand_in_.host(); }

    // Types `input` (UTF-8), presses "查询" and waits until the query has restored the buttons.
    void start_query(const std::string& input, ListKind kind = ListKind::Posts) {
        window_.set_edit_content(Unit::编辑框_id_uid, util::utf8_to_gbk(input));
        window_.set_combo_selection(static_cast<int32_t>(kind));
        tool_->on_query_clicked();
    }
    void wait_for_end() {
        ASSERT_TRUE(window_.wait_until([&] { return !window_.disabled(Unit::QueryButton); }));
    }
    void run_query(const std::string& input, ListKind kind = ListKind::Posts) {
        start_query(input, kind);
        wait_for_end();
    }
    // Waits until every thread of the tool has ended.
    void finish_threads() { tool_.reset(); }

    // The targets of the requests whose target begins with `prefix`.
    std::vector<std::string> targets(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const auto& request : stand_in_.requests_to(prefix)) {
            found.push_back(request.target);
        }
        return found;
    }
    // The rows with their cells as UTF-8.
    std::vector<VideoRow> rows() const {
        std::vector<VideoRow> rows = window_.rows();
        for (VideoRow& row : rows) {
            for (const auto field : kVideoColumns) {
                row.*field = util::gbk_to_utf8(row.*field);
            }
        }
        return rows;
    }

private:
    const test::TemporaryFile ca_file_{"vantoq-chain-ca"};
    const std::string& ca_path_ = ca_file_.path();

protected:
    service::StandIn stand_in_;
    testing::FakeWindow window_;
    std::optional<QueryTool> tool_;
};

}  // namespace vantoq::app
