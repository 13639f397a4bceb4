#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "setup/removal.h"

namespace vx {

// Message box styles and the answer the flows look for.
constexpr unsigned kBoxAsk = 0x24;    // Yes and No with the question icon
constexpr unsigned kBoxError = 0x10;  // error icon, OK
constexpr unsigned kBoxInfo = 0x40;   // information icon, OK
constexpr int kBoxYes = 6;

// The fixed places of an installation, all computed before the first question.
struct SetupPaths {
  std::string dir;          // LOCALAPPDATA\Programs\Verdanox
  std::string exe;          // dir\Verdanox.exe
  std::string uninstaller;  // dir\Uninstall.exe
  std::string startLink;    // APPDATA\Microsoft\Windows\Start Menu\Programs\verdanox.lnk
};

SetupPaths setupPaths(const std::string& localAppData, const std::string& appData);

// What the flows do to the outside world, injected so that tests can answer the boxes.
struct SetupOps {
  // Shows a message box and returns the pressed button's identifier.
  std::function<int(const std::string& text, unsigned style)> box;
  // Runs a system tool ("taskkill", "reg", "powershell.exe") hidden and waits for it;
  // returns "" or the failure, which the flows ignore.
  std::function<std::string(const std::string& tool, const std::vector<std::string>& args)> run;
  // Starts a hidden command in a folder and does not wait for it.
  std::function<void(const DetachedRun& run)> detach;
  // Starts the installed client with its window shown, without waiting.
  std::function<void(const std::string& exe)> launch;
  // Full path of a system tool, for commands that name another tool inside them.
  std::function<std::string(const std::string& tool)> toolPath;
  // Puts back the resolvers that a client ended by force had set, when its state records them.
  // Failures are ignored.
  std::function<void()> restoreResolvers;
};

// Everything else the flows read: the places, the carried client and the running program.
struct SetupInput {
  SetupPaths paths;
  std::string_view image;  // the client executable, byte for byte
  std::string self;        // path of the running setup program
};

// True when the first argument is "/uninstall" in any letter case.
bool isUninstall(const std::vector<std::string>& args);

// The registry key of the entry in the user's list of installed programs.
extern const char kUninstallKey[];

// The five "reg add" argument lists of the install flow, in order.
std::vector<std::vector<std::string>> regAddArgs(const SetupPaths& p);

// Install: asks, stops the client, writes the folder, the client and the uninstaller, makes
// both shortcuts, registers the entry and offers to start the client.
void installFlow(const SetupOps& ops, const SetupInput& in);

// Uninstall: asks, stops the client and puts back the resolvers it had set, removes the
// shortcuts and the entry, starts the delayed removal of the folder and says that it is done.
void uninstallFlow(const SetupOps& ops, const SetupInput& in);

// Runs the flow that args (without the program name) ask for. Always returns 0.
int runSetup(const std::vector<std::string>& args, const SetupOps& ops, const SetupInput& in);

}  // namespace vx
