// The rows of the result list, held as the GBK texts the port gives them; only the rows on
// screen are ever converted for display, so a long list costs little more than its texts.
#pragma once

#include <QAbstractTableModel>
#include <array>
#include <string>
#include <vector>

#include "app/video_row.h"

namespace vantoq::gui {

class VideoListModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    int32_t append_row();
    void append_rows(std::vector<app::VideoRow> rows);
    // A cell outside the list is left alone.
    void set_cell(int32_t row, int32_t column, const std::string& text);
    // The empty text for a cell outside the list.
    std::string cell(int32_t row, int32_t column) const;
    int32_t row_count() const { return static_cast<int32_t>(rows_.size()); }
    void clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The column's width in pixels.
    static int column_width(int column);

private:
    using Row = std::array<std::string, app::kVideoColumnCount>;
    bool has_cell(int32_t row, int32_t column) const;

    std::vector<Row> rows_;
};

}  // namespace vantoq::gui
