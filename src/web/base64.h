// Base64 of RFC 4648, with padding: the credentials of a Basic proxy authorization.
#pragma once

#include <string>

#include "util/encoding.h"

namespace vantoq::web {

std::string base64_encode(const util::ByteBuffer& data);

}  // namespace vantoq::web
