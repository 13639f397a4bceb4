#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace vx {

// One file of the page's tree: its path inside the tree ("fonts/vazirmatn_bold.ttf") and its
// bytes, which live as long as the process (they are built into the executable).
struct UiFile {
  std::string_view path;
  std::string_view data;
};

// The read-only `ui` tree the local server serves the page from.
class UiTree {
 public:
  explicit UiTree(std::vector<UiFile> files) : files_(std::move(files)) {}

  // The bytes of the file at path (no leading slash), or nullopt when no file has that path.
  // Folders are not files.
  std::optional<std::string_view> find(std::string_view path) const;

  const std::vector<UiFile>& files() const { return files_; }

 private:
  std::vector<UiFile> files_;
};

// The tree built into the client executable: index.html, icon.png, rex.png and the three
// fonts. Defined by the build step in client/ui, which only the client executable links.
const UiTree& embeddedUi();

}  // namespace vx
