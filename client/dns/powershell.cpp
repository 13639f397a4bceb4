/*
 * Runs PowerShell scripts through a temporary file. ps builds the file text with psFileContent,
 * writes it under a fresh random name in psScriptDir, runs PowerShell hidden with captured output,
 * and deletes the file through a RemoveOnExit guard on every return after creation.
 * createScriptFile and isScriptFileName share the "vx-<digits>.ps1" naming, which lets
 * removeLeftoverScripts find files of earlier runs. The platform functions choose the folder,
 * program and child environment.
 */
#include "client/dns/powershell.h"

#include <cstdint>

#include "client/base/log.h"
#include "client/dns/script_file.h"
#include "platform/fs/fs.h"
#include "platform/process/process.h"
#include "platform/secure_random.h"
#include "platform/text.h"

namespace vx {
namespace {

// Deletes the script file when ps returns, whichever way it does.
class RemoveOnExit {
 public:
  explicit RemoveOnExit(std::string path) : path_(std::move(path)) {}
  ~RemoveOnExit() { removeFile(path_); }
  // Copying is deleted so exactly one guard removes a given path.
  RemoveOnExit(const RemoveOnExit&) = delete;
  RemoveOnExit& operator=(const RemoveOnExit&) = delete;

 private:
  std::string path_;
};

}  // namespace

std::string createScriptFile(const std::string& dir, const std::string& content,
                             std::string* error) {
  // Up to 100 names are tried; only a taken name moves on to the next number, while a random or
  // open failure ends at once with error set and "" returned.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::uint64_t n = 0;
    if (!secureRandom(&n, sizeof n)) {
      *error = "random source failed";
      return "";
    }
    // n = 42 gives "vx-42.ps1"; to_string of an unsigned value gives plain digits, at most 20, so
    // the name always passes isScriptFileName.
    std::string path = joinPath(dir, "vx-" + std::to_string(n) + ".ps1");
    std::string why;
    switch (createNewFile(path, content, &why)) {
      case NewFile::Created:
        return path;
      case NewFile::Failed:
        *error = "open " + path + ": " + why;
        return "";
      case NewFile::Exists:
        break;
    }
  }
  *error = "cannot create a new script file in " + dir;
  return "";
}

bool isScriptFileName(std::string_view name) {
  constexpr std::string_view kHead = "vx-", kTail = ".ps1";
  // At least one character must lie between the parts, so "vx-.ps1" (exactly 7) is refused;
  // matching is case-sensitive.
  if (name.size() <= kHead.size() + kTail.size() || !name.starts_with(kHead) ||
      !name.ends_with(kTail))
    return false;
  std::string_view digits = name.substr(kHead.size(), name.size() - kHead.size() - kTail.size());
  return digits.find_first_not_of("0123456789") == std::string_view::npos;
}

int removeLeftoverScripts() {
  std::string dir = psScriptDir();
  if (dir.empty()) return 0;
  int removed = 0;
  // Each listed name is checked again by isScriptFileName, and only successful removals are
  // counted.
  for (const std::string& name : listPlainFiles(dir, "vx-")) {
    if (isScriptFileName(name) && removeFile(joinPath(dir, name))) ++removed;
  }
  return removed;
}

std::string psFileContent(const std::string& script) {
  std::string out = "$ErrorActionPreference='Stop'\r\n";
  // Twice the script size covers the worst case, a script made only of LFs.
  out.reserve(out.size() + script.size() * 2);
  for (char c : script) {
    // A CR is added before every LF, even one already after a CR: "a\r\nb" becomes "a\r\r\nb".
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

PsResult ps(const std::string& script) {
  PsResult r;
  std::string dir = psScriptDir();
  if (dir.empty()) {
    r.error = "no safe script folder";
    return r;
  }
  std::string createError;
  std::string path = createScriptFile(dir, psFileContent(script), &createError);
  if (path.empty()) {
    // Fallback text for when no file was created but no reason was given.
    r.error = createError.empty() ? std::string("cannot create script file") : createError;
    return r;
  }
  // Made immediately after creation, so every later return deletes the file.
  RemoveOnExit cleanup(path);

  ChildResult child = runHidden(
      psProgram(), {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-File", path},
      ChildOutput::Capture, psChildEnv());
  // Output is kept even when the run fails.
  r.out = std::move(child.out);
  std::string failure = runFailureText(child);
  if (!failure.empty()) {
    // Standard error, a space and the failure, trimmed: "bad thing\r\n" with "exit status 2" gives
    // "bad thing\r\n exit status 2", and with empty stderr the leading space goes, leaving "exit
    // status 2".
    r.error = std::string(trimAsciiSpace(child.err + " " + failure));
    return r;
  }
  // On success stderr is only logged; r.error stays empty, so ok() is true.
  std::string noise(trimAsciiSpace(child.err));
  if (!noise.empty()) logf("ps stderr: %s", noise);
  return r;
}

}  // namespace vx
