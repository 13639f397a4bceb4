// A test build of the setup program: the real flows and operations, except that the message
// boxes are answered from VX_SETUP_ANSWERS (button numbers separated by commas, 7 when they
// run out) and each box is appended to the file VX_SETUP_BOXLOG as "style|text" and a
// line holding "--". Never shipped: the product's boxes wait for the user.
#include <cstdlib>
#include <string>
#include <vector>

#include "client/context/context.h"
#include "platform/env.h"
#include "platform/fs/fs.h"
#include "setup/client_image.h"
#include "setup/flows.h"
#include "setup/system_ops.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  vx::ClientContext ctx;
  vx::SetupOps ops = vx::systemOps(ctx);
  std::string answers = vx::getEnv("VX_SETUP_ANSWERS");
  const std::string log = vx::getEnv("VX_SETUP_BOXLOG");
  ops.box = [answers, log](const std::string& text, unsigned style) mutable {
    if (!log.empty()) vx::appendOnce(log, std::to_string(style) + "|" + text + "\n--\n");
    if (answers.empty()) return 7;
    const std::size_t comma = answers.find(',');
    const int answer = std::atoi(answers.substr(0, comma).c_str());
    answers = comma == std::string::npos ? "" : answers.substr(comma + 1);
    return answer;
  };
  return vx::runSetup(args, ops, vx::systemInput(vx::clientImage()));
}
