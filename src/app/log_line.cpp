/*
 * Builds a log line in two steps: now() fixes the time as text, and text() only joins the parts,
 * however much later.
 */
#include "app/log_line.h"

#include "util/datetime.h"
#include "util/gbk_literal.h"

namespace vantoq::app {

using namespace util::literals;

LogLine LogLine::now(std::string message) {
    return {util::format_datetime({}, util::DateTimeStyle::DashColon, util::DateTimePart::Time),
            std::move(message)};
}

std::string LogLine::text() const {
    return "【"_gbk + time + "】"_gbk + message + "\r\n";
}

}  // namespace vantoq::app
