/*
 * Feeds a Qt table view from packed rows. Appending and clearing run between Qt's begin and end
 * calls, which keep the view in step with rows_. Reads by the view and by cell() pass the same
 * bounds test, and one static table supplies headers and alignment.
 */
#include "gui/video_list_model.h"

#include "gui/qt_text.h"
#include "util/gbk_literal.h"

namespace vantoq::gui {

using namespace util::literals;

namespace {

struct Column {
    const std::string& header;
    Qt::Alignment alignment;
};

// Entry n describes cell n of a row, so the order here has to match that of VideoRow::cell.
const std::array<Column, app::kVideoColumnCount>& columns() {
    static const std::array<Column, app::kVideoColumnCount> table = {{
        {"序号"_gbk, Qt::AlignLeft},
        {"作品ID"_gbk, Qt::AlignHCenter},
        {"描述信息"_gbk, Qt::AlignLeft},
        {"动图地址"_gbk, Qt::AlignLeft},
        {"视频地址"_gbk, Qt::AlignLeft},
    }};
    return table;
}

}  // namespace

// One insertion for the whole run, however long: the view lays itself out once for it.
void VideoListModel::append_rows(const std::vector<app::VideoRow>& rows) {
    // Without this, an empty run on an empty list would announce rows 0 to -1, a range Qt does not
    // accept.
    if (rows.empty()) {
        return;
    }
    const int32_t first = row_count();
    // Both ends are inclusive: 3 rows added to 10 are announced as 10 to 12.
    beginInsertRows({}, first, first + static_cast<int32_t>(rows.size()) - 1);
    for (const app::VideoRow& row : rows) {
        rows_.emplace_back(row);
    }
    endInsertRows();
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
    // Row headers stay blank, where the base class would number them.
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

bool VideoListModel::has_cell(int32_t row, int32_t column) const {
    return row >= 0 && row < row_count() && column >= 0 && column < app::kVideoColumnCount;
}

// The first pass adds up the sizes so that one reserve covers the row. Cells of 1, 3 and 2 bytes
// give ends 1, 4 and 6, so cell 1 is the 3 bytes from offset 1.
VideoListModel::PackedRow::PackedRow(const app::VideoRow& row) {
    std::size_t size = 0;
    for (int32_t column = 0; column < app::kVideoColumnCount; ++column) {
        size += row.cell(column)->size();
    }
    cells_.reserve(size);
    for (int32_t column = 0; column < app::kVideoColumnCount; ++column) {
        cells_ += *row.cell(column);
        ends_[column] = cells_.size();
    }
}

// Callers check the column with has_cell first. The view points into this row's buffer, so it must
// not be kept across append_rows or clear.
std::string_view VideoListModel::PackedRow::cell(int32_t column) const {
    return std::string_view(cells_).substr(begin(column), ends_[column] - begin(column));
}

}  // namespace vantoq::gui
