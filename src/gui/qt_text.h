// The window's texts cross between the system's GBK and Qt's Unicode here, and only here.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace vantoq::gui {

QString from_gbk(std::string_view text);
std::string to_gbk(const QString& text);

}  // namespace vantoq::gui
