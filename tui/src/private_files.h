#pragma once

#include <filesystem>
#include <system_error>

namespace quendrix {

// The order log and the debug log hold account ids, every order and, with
// the debug switch, whole request bodies: what the program makes for them is
// its user's alone, whatever the umask.

// Creates `folder` and each missing ancestor, each 0700; folders that exist
// are left as they are.
std::error_code create_private_folders(const std::filesystem::path& folder);

// Creates `path` 0600 and opens it with `flags` (without O_CREAT). Gives the
// descriptor, or -1 with errno set: EEXIST when something is at the path.
int create_private_file(const std::filesystem::path& path, int flags);

// As create_private_file, but an existing file is opened as it is.
int open_private_file(const std::filesystem::path& path, int flags);

}  // namespace quendrix
