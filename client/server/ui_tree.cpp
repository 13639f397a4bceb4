/*
 * Finds an embedded page file's bytes by exact path, scanning linearly.
 */
#include "client/server/ui_tree.h"

namespace vx {

std::optional<std::string_view> UiTree::find(std::string_view path) const {
  for (const UiFile& f : files_)
    if (f.path == path) return f.data;
  return std::nullopt;
}

}  // namespace vx
