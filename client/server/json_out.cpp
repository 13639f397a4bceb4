/*
 * Both jsonOut overloads hand their writeJson result to writeOut, which sets the two headers and
 * the status and appends a newline to the text.
 */
#include "client/server/json_out.h"

#include "client/base/json_text.h"

namespace vx {

namespace {

void writeOut(HttpResponse& res, int status, const std::optional<std::string>& text) {
  res.set("Content-Type", "application/json; charset=utf-8");
  res.set("Cache-Control", "no-store");
  res.status = status;
  // When writeJson gives nullopt, the body is fully empty, with no newline, yet the status and
  // headers are still set.
  res.body = text ? *text + "\n" : std::string();
}

}  // namespace

void jsonOut(HttpResponse& res, int status, const nlohmann::json& value) {
  writeOut(res, status, writeJson(value));
}

void jsonOut(HttpResponse& res, int status, const nlohmann::ordered_json& value) {
  writeOut(res, status, writeJson(value));
}

}  // namespace vx
