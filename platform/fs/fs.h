#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// File-system operations on UTF-8 paths (converted to UTF-16 at the Win32 call on Windows).
// Each reports failure as a value and never throws; those with an `error` parameter also put
// the system's own text of a failure there when it is not null. None follows a symbolic link,
// junction or other reparse point in the last element of a path: opening one fails, so that a link
// planted in a folder that unelevated programs can write never leads an elevated caller elsewhere.
// Every open is non-blocking and what was opened is judged on its handle, never on the path:
// anything but a regular file (a FIFO, a device, a folder) counts as a file that cannot be
// opened, so that nothing planted there can hold a caller up.
namespace vx {

// Whether a file may have other names (hard links) besides the one it is opened by. One: a file
// with another name counts as one that cannot be opened, so that nothing is read from or written
// into a file elsewhere through a hard link planted in its place.
enum class Links { Any, One };

// For readFile: no bound on what is read.
inline constexpr std::size_t kWholeFile = static_cast<std::size_t>(-1);

// Joins two path elements with the platform's separator.
std::string joinPath(std::string_view dir, std::string_view name);

// Creates the folder and any missing parent with default permissions. True when it exists
// afterwards (also when it already existed).
bool makeDirs(const std::string& path, std::string* error = nullptr);

// Reads the file into out, up to its end or maxBytes, whichever comes first (so a caller that
// must refuse files longer than n bytes reads n + 1 and looks at the size). False when it cannot
// be opened or read.
bool readFile(const std::string& path, std::string& out, std::size_t maxBytes = kWholeFile,
              Links links = Links::Any);

// Who may use a file that a write creates. Shared: whoever its folder admits (POSIX: mode 0666
// before the umask). OwnerOnly: its owner only (POSIX: mode 0600, also imposed on an existing
// file; Windows: the folder's rights, as the per-user data folders admit only their user).
// Program: everyone may read and run it (POSIX: mode 0755 before the umask).
enum class FileAccess { Shared, OwnerOnly, Program };

// Creates the file or empties an existing one, then writes data. False on any failure; an
// existing file that cannot be opened under these rules is left as it was.
bool writeFile(const std::string& path, std::string_view data, std::string* error = nullptr,
               FileAccess access = FileAccess::Shared, Links links = Links::Any);

// Removes whatever is at path (a leftover file or a planted link, never a link's target), then
// creates the file anew, exclusively, and writes data. False on any failure.
bool writeNewFile(const std::string& path, std::string_view data);

// What an attempt to create a file that must not exist yet came to.
enum class NewFile { Created, Exists, Failed };

// Creates path only if nothing is there yet (not even a link), readable by its owner only
// where the target allows, and writes data. A file whose writing fails is removed again.
NewFile createNewFile(const std::string& path, std::string_view data, std::string* error = nullptr);

// True when path is a folder itself, not a symbolic link or junction to one.
bool isPlainDir(const std::string& path);

// Opens the file for appending (creating it when missing) and writes data in a single
// write call, so concurrent appenders never interleave within one call. False on failure.
bool appendOnce(const std::string& path, std::string_view data, Links links = Links::Any);

// The file's size in bytes, or -1 when it does not exist or cannot be examined.
std::int64_t fileSize(const std::string& path);

bool fileExists(const std::string& path);

// Deletes a file. False when it could not be deleted (including when it did not exist).
bool removeFile(const std::string& path);

// The names of the plain files directly in dir whose names start with prefix, in no particular
// order. Folders, links and other reparse points are left out, so nothing is reached through a
// link. Empty when dir cannot be read.
std::vector<std::string> listPlainFiles(const std::string& dir, std::string_view prefix);

// Renames from over to in one step, replacing an existing file, so that a reader sees either
// the old or the new content (Windows: MoveFileExW with replace-existing and write-through).
bool replaceFile(const std::string& from, const std::string& to);

}  // namespace vx
