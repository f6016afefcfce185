// The rows of the result list 超级列表框1 and the list kinds of the combo box 组合框_类型.
#pragma once

#include <cstdint>
#include <string>

namespace vantoq::app {

// The combo_current_selection of 组合框_类型.
enum class ListKind : int32_t {
    Posts = 0,  // "作品"
    Likes = 1,  // "喜欢"
};

// One row of 超级列表框1; the fields are its columns in order, all GBK text.
struct VideoRow {
    std::string row_number;  // decimal, from "1" within its query
    std::string item_id;
    std::string description;
    std::string cover_address;
    std::string play_address;
};

// The column index of each VideoRow field.
enum VideoColumn : int32_t {
    kRowNumberColumn = 0,
    kItemIdColumn = 1,
    kDescriptionColumn = 2,
    kCoverAddressColumn = 3,
    kPlayAddressColumn = 4,
    kVideoColumnCount = 5,
};

}  // namespace vantoq::app
