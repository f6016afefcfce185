// The run log's line: "【" + time of day + "】" + message + "\r\n".
#pragma once

#include <string>

namespace vantoq::app {

struct LogLine {
    std::string time;  // hh:mm:ss on the locale's clock
    std::string message;

    // Stamped with the current time.
    static LogLine now(std::string message);
    std::string text() const;
};

}  // namespace vantoq::app
