// The window's texts cross between the system's GBK and Qt's Unicode here, and only here; so do
// the paths of the file system.
#pragma once

#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

namespace vantoq::gui {

QString from_gbk(std::string_view text);
std::string to_gbk(const QString& text);

// Paths cross in the platform's file-name encoding, never through GBK.
QString from_path(const std::filesystem::path& path);
std::filesystem::path to_path(const QString& path);

}  // namespace vantoq::gui
