// A service answer as the relay re-encodes it for the page. What must hold for any answer:
//   - the page always gets one JSON object carrying "_status", written HTML-safe;
//   - it says what the service said: read back, it is the object the relay parsed.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "client/server/json_out.h"
#include "client/service/service_json.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes pick the service's status, the rest is its body.
  int status = (data[0] << 8 | data[1]) % 700 - 1;
  std::string_view body(reinterpret_cast<const char*>(data + 2), size - 2);

  nlohmann::json answer = vx::parseObject(body);
  VX_FUZZ_CHECK(answer.is_object());
  answer["_status"] = status;
  vx::HttpResponse res;
  vx::jsonOut(res, 200, answer);

  VX_FUZZ_CHECK(res.status == 200 && !res.body.empty() && res.body.back() == '\n');
  VX_FUZZ_CHECK(res.body.find_first_of("<>&") == std::string::npos);
  nlohmann::json shown = nlohmann::json::parse(res.body, nullptr, false);
  VX_FUZZ_CHECK(shown.is_object());
  VX_FUZZ_CHECK(shown["_status"] == status);
  VX_FUZZ_CHECK(vx::parseObject(res.body) == answer);
  return 0;
}
