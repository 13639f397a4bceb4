#pragma once

#include <string>
#include <string_view>

// The one way the client runs a PowerShell script.
namespace vx {

// What a script run produced. out is the child's standard output in full, also on failure;
// error is "" on success, otherwise the captured standard error, a space and the run failure
// ("exit status N" or the start error), trimmed.
struct PsResult {
  std::string out;
  std::string error;
  bool ok() const { return error.empty(); }
};

// Writes script (lines ended by LF) to a new "vx-<digits>.ps1" in the script folder, prefixed
// by "$ErrorActionPreference='Stop'" and with every LF made CR LF, runs it hidden with
// PowerShell and waits for it without a time-out. The file is deleted on every path. Standard
// error of a successful run is logged as "ps stderr: ...". When no script file can be created
// the creation error is returned and PowerShell is not started.
PsResult ps(const std::string& script);

// The folder the scripts are written to. Windows: the Temp folder of the Windows folder, where
// unelevated processes cannot change an administrator's file. POSIX: a private 0700 folder
// "verdanox-ps-<uid>" under the temporary folder, created on demand; "" when it cannot be made
// safe (wrong owner or mode, or not a real folder).
std::string psScriptDir();

// The PowerShell executable that ps starts. Windows: the absolute path under the system folder
// (never a PATH search, which would start in the user-writable application folder). POSIX:
// "powershell.exe", looked up on PATH so that the simulator stands in.
std::string psProgram();

// Whether name is one that ps gives its script files: "vx-", one or more decimal digits, ".ps1".
bool isScriptFileName(std::string_view name);

// Deletes the script files that a killed client left in the script folder: plain files named as
// isScriptFileName says, nothing else (on Windows the folder is the shared Windows Temp), and
// never through a link. Only safe while no other client runs, so start-up calls it after the
// single-instance check. Returns how many were deleted.
int removeLeftoverScripts();

// The file content ps writes for script: the prefix line, then the script with LF -> CR LF.
std::string psFileContent(const std::string& script);

}  // namespace vx
