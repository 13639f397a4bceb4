#pragma once

#include <nlohmann/json.hpp>

#include "client/server/http_types.h"

namespace vx {

// Writes value as the response: status, Content-Type "application/json; charset=utf-8",
// Cache-Control "no-store", and the compact HTML-safe JSON text plus a newline (writeJson).
// A map's keys come out sorted, a record's fields in declared order. When the value cannot be
// encoded the body stays empty and nothing is reported.
void jsonOut(HttpResponse& res, int status, const nlohmann::json& value);
void jsonOut(HttpResponse& res, int status, const nlohmann::ordered_json& value);

}  // namespace vx
