#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

// A child process with no room to write in a folder: a full disk where it may
// mount, a file-size limit where it may not.
namespace quendrix::testing {

// How a child process was left without room for writes in a folder.
enum class Room {
  FullDisk,       // a small tmpfs over the folder, filled up
  FileSizeLimit,  // no mount allowed: a file-size limit instead
};

// Runs `body` in a forked child and returns its exit status, or -1 when it
// did not exit normally. Use it for tests that mount, limit or drop rights.
inline int run_in_child(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) ::_exit(body());
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// In a child only: mounts a fresh tmpfs of `size` (64 KiB unless told) over
// `dir` when the process may (root in a mount namespace of its own). Writes
// past the limit then fail instead of ending the process.
inline Room limit_room(const std::filesystem::path& dir, const std::string& size = "64k") {
  std::signal(SIGXFSZ, SIG_IGN);
  const std::string options = "size=" + size + ",mode=0755";
  if (::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
      ::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0) {
    return Room::FullDisk;
  }
  return Room::FileSizeLimit;
}

// Leaves no room for more data: fills the tmpfs with one filler file, or
// limits every file to `limit` bytes.
inline void use_up_room(const std::filesystem::path& dir, Room room, std::size_t limit) {
  if (room == Room::FileSizeLimit) {
    rlimit tiny{};
    ::getrlimit(RLIMIT_FSIZE, &tiny);
    tiny.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
    return;
  }
  std::ofstream filler(dir / "filler", std::ios::binary);
  const std::string block(1024, 'f');
  while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
  }
  // A tmpfs counts whole pages: fill the last one byte by byte.
  filler.clear();
  while (filler.put('f') && filler.flush()) {
  }
}

}  // namespace quendrix::testing
