// The rows of the result list, held as the GBK texts the port gives them; only the rows on
// screen are ever converted for display, so a long list costs little more than its texts.
#pragma once

#include <QAbstractTableModel>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "app/video_row.h"

namespace vantoq::gui {

class VideoListModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void append_rows(const std::vector<app::VideoRow>& rows);
    // The empty text for a cell outside the list.
    std::string cell(int32_t row, int32_t column) const;
    int32_t row_count() const { return static_cast<int32_t>(rows_.size()); }
    void clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // A VideoRow's cells in one buffer sized to fit, each cell ending where the next begins: a
    // long list costs one allocation a row rather than one a cell.
    class PackedRow {
    public:
        explicit PackedRow(const app::VideoRow& row);
        std::string_view cell(int32_t column) const;

    private:
        std::size_t begin(int32_t column) const { return column == 0 ? 0 : ends_[column - 1]; }

        std::string cells_;
        std::array<std::size_t, app::kVideoColumnCount> ends_{};
    };

    bool has_cell(int32_t row, int32_t column) const;

    std::vector<PackedRow> rows_;
};

}  // namespace vantoq::gui
