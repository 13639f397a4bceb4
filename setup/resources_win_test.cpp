/*
 * Loads the built setup program from the test's own folder as a resource-only module, then checks
 * its icon group, its manifest text and that it has no version resource.
 */
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "platform/fs/fs.h"
#include "platform/utf16_win.h"

namespace vx {
namespace {

std::string besideTest(const std::string& name) {
  std::string dir = exePath();
  // Cuts the path at the last backslash, which leaves the folder that holds the test executable.
  dir.resize(dir.find_last_of('\\'));
  return joinPath(dir, name);
}

// The icon group and manifest that windres put into the setup program.
TEST(SetupResources, ProgramCarriesIconGroupAndManifest) {
  HMODULE m = LoadLibraryExW(widen(besideTest("VerdanoxSetup.exe")).c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(m, nullptr);
  HRSRC group = FindResourceW(m, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  ASSERT_NE(group, nullptr);
  const auto* dir = static_cast<const unsigned char*>(LockResource(LoadResource(m, group)));
  ASSERT_NE(dir, nullptr);
  // The group directory starts with a six-byte header whose image count sits in bytes 4 and 5,
  // little-endian.
  ASSERT_EQ(dir[4] | dir[5] << 8, 7);  // image count
  for (int i = 0; i < 7; ++i) {
    // Each entry is 14 bytes long, and bytes 6 and 7 hold its bit count, so every image must be 32
    // bits per pixel.
    const unsigned char* e = dir + 6 + 14 * i;  // GRPICONDIRENTRY
    EXPECT_EQ(e[6] | e[7] << 8, 32) << "image " << i;
  }
  HRSRC manifest = FindResourceW(m, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_NE(manifest, nullptr);
  const std::string text(static_cast<const char*>(LockResource(LoadResource(m, manifest))),
                         SizeofResource(m, manifest));
  for (const char* want :
       {"name=\"Verdanox\"", "version=\"1.0.0.0\"", "processorArchitecture=\"*\"",
        "level=\"requireAdministrator\" uiAccess=\"false\"", ">true</dpiAware>",
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
    EXPECT_NE(text.find(want), std::string::npos) << want;
  // No version resource (RT_VERSION).
  EXPECT_EQ(FindResourceW(m, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16)), nullptr);
  FreeLibrary(m);
}

}  // namespace
}  // namespace vx
