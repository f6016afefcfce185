// The rows of the result list 超级列表框1 and the list kinds of the combo box 组合框_类型.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace vantoq::app {

// The combo_current_selection of 组合框_类型.
enum class ListKind : int32_t {
    Posts = 0,  // "作品"
    Likes = 1,  // "喜欢"
};

// One row of 超级列表框1, all GBK text: what a worker builds, the window port carries and the list
// holds.
struct VideoRow {
    std::string row_number{};  // decimal, from "1" within its query
    std::string item_id{};
    std::string description{};
    std::string cover_address{};
    std::string play_address{};

    // The text in that column; nullptr for a column the list does not have.
    const std::string* cell(int32_t column) const;

    bool operator==(const VideoRow&) const = default;
};

// The columns of 超级列表框1 in order, each as the field it shows.
inline constexpr std::array kVideoColumns = {&VideoRow::row_number, &VideoRow::item_id,
                                             &VideoRow::description, &VideoRow::cover_address,
                                             &VideoRow::play_address};
inline constexpr int32_t kVideoColumnCount = static_cast<int32_t>(kVideoColumns.size());
static_assert(sizeof(VideoRow) == kVideoColumns.size() * sizeof(std::string),
              "every field of a row is a column");

// The column that shows `field`.
constexpr int32_t video_column(std::string VideoRow::*field) {
    return static_cast<int32_t>(std::find(kVideoColumns.begin(), kVideoColumns.end(), field) -
                                kVideoColumns.begin());
}

inline const std::string* VideoRow::cell(int32_t column) const {
    return column >= 0 && column < kVideoColumnCount ? &(this->*kVideoColumns[column]) : nullptr;
}

}  // namespace vantoq::app
