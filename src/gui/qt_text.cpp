/*
 * Turns GBK text into QString and back with UTF-8 as the middle step.
 */
#include "gui/qt_text.h"

#include <QFile>

#include "util/encoding.h"

namespace vantoq::gui {

QString from_gbk(std::string_view text) {
    return QString::fromStdString(util::gbk_to_utf8(text));
}

std::string to_gbk(const QString& text) {
    return util::utf8_to_gbk(text.toStdString());
}

QString from_path(const std::filesystem::path& path) {
    // QFile decodes the path's native bytes, which are a std::string on POSIX systems.
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

std::filesystem::path to_path(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

}  // namespace vantoq::gui
