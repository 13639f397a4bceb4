#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// The PowerShell simulator: a simulated Windows network stack kept in a JSON file, changed only
// by the scripts the client generates.
namespace vx::sim {

using Json = nlohmann::ordered_json;

// What one script run printed and how it ended.
struct Outcome {
  std::string out;
  std::string err;
  int exitCode = 0;
};

// One recognised statement of a script.
struct Stmt {
  enum class Kind { SetServers, ResetServers, Flush, WriteOut, WriteErr, Exit, Throw, Sleep };
  Kind kind = Kind::Exit;
  bool inTry = false;    // wrapped in "try { ... } catch {}"
  std::int64_t idx = 0;  // interface index of the DNS cmdlet
  std::vector<std::string> servers;
  std::string text;    // text to write or throw
  int number = 0;      // exit code or milliseconds
  int line = 0;        // line number in the file, the prefix line being 1
  std::string source;  // the line as written
};

// The adapter query script the client runs, as the simulator expects it byte for byte.
extern const char kAdapterQuery[];

// Parses the body lines of a script (prefix line removed, LF line ends). Returns "" and fills
// out, or the text of the first line that is not recognised, as "line N: <text>".
std::string parseScript(const std::string& body, std::vector<Stmt>& out);

// Runs parsed statements against the machine with 'Stop' semantics: a failing statement outside
// a try block ends the script with exit code 1 and PowerShell's error record on stderr.
// afterChange, when given, is called after every DNS cmdlet that changed the machine, as
// PowerShell's changes take effect line by line.
Outcome runStatements(const std::vector<Stmt>& stmts, Json& machine, const std::string& path,
                      const std::function<void(const Json&)>& afterChange = {});

// The adapter query's answer for the machine, as ConvertTo-Json -Compress prints it.
Outcome answerAdapterQuery(const Json& machine);

// Makes standard output and error binary, so "\r\n" is written as is.
void binaryStdio();

}  // namespace vx::sim
