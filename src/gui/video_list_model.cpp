#include "gui/video_list_model.h"

#include "gui/qt_text.h"
#include "util/gbk_literal.h"

namespace vantoq::gui {

using namespace util::literals;

namespace {

struct Column {
    const std::string& header;
    int width;
    Qt::Alignment alignment;
};

const std::array<Column, app::kVideoColumnCount>& columns() {
    static const std::array<Column, app::kVideoColumnCount> table = {{
        {"序号"_gbk, 50, Qt::AlignLeft},
        {"作品ID"_gbk, 140, Qt::AlignHCenter},
        {"描述信息"_gbk, 180, Qt::AlignLeft},
        {"动图地址"_gbk, 150, Qt::AlignLeft},
        {"视频地址"_gbk, 150, Qt::AlignLeft},
    }};
    return table;
}

}  // namespace

int32_t VideoListModel::append_row() {
    const int32_t row = row_count();
    beginInsertRows({}, row, row);
    rows_.emplace_back();
    endInsertRows();
    return row;
}

// One insertion for the whole run, however long: the view lays itself out once for it.
void VideoListModel::append_rows(const std::vector<app::VideoRow>& rows) {
    if (rows.empty()) {
        return;
    }
    const int32_t first = row_count();
    beginInsertRows({}, first, first + static_cast<int32_t>(rows.size()) - 1);
    for (const app::VideoRow& row : rows) {
        rows_.emplace_back(row);
    }
    endInsertRows();
}

void VideoListModel::set_cell(int32_t row, int32_t column, const std::string& text) {
    if (!has_cell(row, column)) {
        return;
    }
    rows_[row].set_cell(column, text);
    const QModelIndex changed = index(row, column);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

std::string VideoListModel::cell(int32_t row, int32_t column) const {
    return has_cell(row, column) ? std::string(rows_[row].cell(column)) : std::string();
}

void VideoListModel::clear() {
    beginResetModel();
    rows_.clear();
    rows_.shrink_to_fit();
    endResetModel();
}

int VideoListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : row_count();
}

int VideoListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : app::kVideoColumnCount;
}

QVariant VideoListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !has_cell(index.row(), index.column())) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            return from_gbk(rows_[index.row()].cell(index.column()));
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(columns()[index.column()].alignment | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant VideoListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= app::kVideoColumnCount) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            return from_gbk(columns()[section].header);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(columns()[section].alignment | Qt::AlignVCenter);
        default:
            return {};
    }
}

Qt::ItemFlags VideoListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

int VideoListModel::column_width(int column) {
    return columns()[column].width;
}

bool VideoListModel::has_cell(int32_t row, int32_t column) const {
    return row >= 0 && row < row_count() && column >= 0 && column < app::kVideoColumnCount;
}

VideoListModel::PackedRow::PackedRow(const app::VideoRow& row) {
    const std::string_view cells[] = {row.row_number, row.item_id, row.description,
                                      row.cover_address, row.play_address};
    static_assert(std::size(cells) == app::kVideoColumnCount);
    std::size_t size = 0;
    for (const std::string_view cell : cells) {
        size += cell.size();
    }
    cells_.reserve(size);
    for (std::size_t column = 0; column < std::size(cells); ++column) {
        cells_ += cells[column];
        ends_[column] = cells_.size();
    }
}

std::string_view VideoListModel::PackedRow::cell(int32_t column) const {
    return std::string_view(cells_).substr(begin(column), ends_[column] - begin(column));
}

void VideoListModel::PackedRow::set_cell(int32_t column, std::string_view text) {
    const std::size_t replaced = ends_[column] - begin(column);
    cells_.replace(begin(column), replaced, text);
    for (int32_t later = column; later < app::kVideoColumnCount; ++later) {
        ends_[later] = ends_[later] - replaced + text.size();
    }
}

}  // namespace vantoq::gui
