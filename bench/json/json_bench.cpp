// One list page as the query workers meet it: parse, then every field of every item; the page
// step on a page of the service's real shape, against a plain parse of the same text; and the page
// step on the stand-in's pages, one after another.
#include <benchmark/benchmark.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "json/json_object.h"
#include "service_page.h"
#include "stand_in_page.h"
#include "util/encoding.h"

namespace {

using vantoq::json::JsonObject;

std::string list_page(int items) {
    std::string list;
    for (int k = 0; k < items; ++k) {
        const std::string n = std::to_string(k);
        list += (k ? "," : "") + std::string(R"({"aweme_id": "70000000000000)") + n +
                R"(", "desc": "一段中文描述 #话题 )" + n +
                R"(", "video": {"play_addr": {"uri": "v0200f)" + n +
                R"(", "url_list": ["https://v.example/1", "https://v.example/2"]},
                "dynamic_cover": {"url_list": ["https://p.example/)" +
                n +
                R"(.webp"]}, "duration": 15000, "ratio": "720p"},
                "statistics": {"digg_count": 12345, "comment_count": 678, "share_count": 9},
                "music": {"play_url": {"uri": "m)" +
                n + R"(.mp3"}, "title": "原声"},
                "text_extra": [{"hashtag_name": "一"}, {"hashtag_name": "二"}]})";
    }
    return vantoq::util::utf8_to_gbk(R"({"status_code": 0, "aweme_list": [)" + list +
                                     R"(], "has_more": true, "max_cursor": 1589000000000})");
}

const std::string& service_page() {
    static const std::string page = vantoq::bench::ServicePage::utf8();
    return page;
}

void BM_ParsePage(benchmark::State& state) {
    const std::string page_text = list_page(21);
    for (auto _ : state) {
        JsonObject page;
        benchmark::DoNotOptimize(page.parse(page_text));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page_text.size()));
}
BENCHMARK(BM_ParsePage);

void BM_ReadPage(benchmark::State& state) {
    JsonObject page;
    page.parse(list_page(21));
    for (auto _ : state) {
        const int32_t items = page.count("['aweme_list']");
        for (int32_t i = 0; i < items; ++i) {
            const std::string item = "['aweme_list'][" + std::to_string(i) + "]";
            benchmark::DoNotOptimize(page.get_text(item + ".video['play_addr'].uri"));
            benchmark::DoNotOptimize(page.get_text(item + ".desc"));
            benchmark::DoNotOptimize(
                page.get_text(item + ".video['dynamic_cover']['url_list'][0]"));
            benchmark::DoNotOptimize(page.get_text(item + "['aweme_id']"));
        }
        benchmark::DoNotOptimize(page.get_text("['has_more']"));
        benchmark::DoNotOptimize(page.get_text("['max_cursor']"));
    }
}
BENCHMARK(BM_ReadPage);

void BM_ServicePageUtf8ToGbk(benchmark::State& state) {
    const std::string& utf8 = service_page();
    for (auto _ : state) {
        benchmark::DoNotOptimize(vantoq::util::utf8_to_gbk(utf8));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(utf8.size()));
}
BENCHMARK(BM_ServicePageUtf8ToGbk);

void BM_ServicePageGbkToUtf8(benchmark::State& state) {
    const std::string gbk = vantoq::util::utf8_to_gbk(service_page());
    for (auto _ : state) {
        benchmark::DoNotOptimize(vantoq::util::gbk_to_utf8(gbk));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(gbk.size()));
}
BENCHMARK(BM_ServicePageGbkToUtf8);

// What a worker does with every list page it receives.
bool page_step(const std::string& utf8) {
    JsonObject page;
    return page.parse(vantoq::util::utf8_to_gbk(utf8));
}

// The page step and a plain parse of the same text take turns, so that both meet the same machine
// load; "ratio" is the page step's time over the plain parse's.
void BM_ServicePageStepAgainstPlainParse(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const std::string& utf8 = service_page();
    Clock::duration step{};
    Clock::duration plain{};
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(page_step(utf8));
        const auto middle = Clock::now();
        benchmark::DoNotOptimize(nlohmann::ordered_json::parse(utf8));
        step += middle - start;
        plain += Clock::now() - middle;
    }
    const auto micros = [&](Clock::duration total) {
        return std::chrono::duration<double, std::micro>(total).count() /
               double(state.iterations());
    };
    state.counters["step_us"] = micros(step);
    state.counters["plain_us"] = micros(plain);
    state.counters["ratio"] = micros(step) / micros(plain);
    state.counters["page_kb"] = double(utf8.size()) / 1000;
}
BENCHMARK(BM_ServicePageStepAgainstPlainParse)->Repetitions(5)->ReportAggregatesOnly();

// A query worker's page step on the stand-in's pages: each parse also frees the previous page.
void BM_StandInPageStep(benchmark::State& state) {
    const std::string utf8 = vantoq::bench::stand_in_page_utf8();
    JsonObject page;
    for (auto _ : state) {
        benchmark::DoNotOptimize(page.parse(vantoq::util::utf8_to_gbk(utf8)));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(utf8.size()));
}
BENCHMARK(BM_StandInPageStep);

// The same without the conversion to GBK in front: the reading, the conversion back and the
// freeing of the previous page.
void BM_StandInPageParse(benchmark::State& state) {
    const std::string gbk = vantoq::util::utf8_to_gbk(vantoq::bench::stand_in_page_utf8());
    JsonObject page;
    for (auto _ : state) {
        benchmark::DoNotOptimize(page.parse(gbk));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(gbk.size()));
}
BENCHMARK(BM_StandInPageParse);

}  // namespace
