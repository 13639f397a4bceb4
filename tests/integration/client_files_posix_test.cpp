// FIFOs planted in the data folder where the client keeps its files: nothing holds the start up.
#include <gtest/gtest.h>

#include "client/base/data_dir.h"
#include "platform/fs/fs.h"
#include "tests/integration/client_harness.h"
#include "tests/support/fifo_posix.h"

namespace vx::test {
namespace {

TEST(ClientFiles, FifosAtStateLogAndSeedDoNotHoldTheStartUp) {
  ClientHarness h;
  makeDirs(h.dataDir());
  for (const char* name : {"state.json", "log.txt", "dev.id"})
    ASSERT_TRUE(plantFifo(joinPath(h.dataDir(), name)));
  // The log is a FIFO, so the start shows in the window's launch alone.
  ASSERT_TRUE(h.startOnly(h.client));
  ASSERT_TRUE(eventually([&] { return !h.browserCalls().empty(); }, std::chrono::seconds(30)))
      << "the start waited on a FIFO";
  std::string address = h.browserCalls().front().front().substr(6);  // after "--app="
  std::string origin = address.substr(0, address.find("/?k="));
  ASSERT_TRUE(origin.starts_with("http://127.0.0.1:")) << address;
  int port = std::stoi(origin.substr(17));
  Reply page = rawRequest(port, "GET", address.substr(origin.size()), {{"Host", origin.substr(7)}});
  EXPECT_EQ(page.status, 200);
}

}  // namespace
}  // namespace vx::test
