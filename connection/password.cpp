/*
 * Finds the password file from the environment, checks it and returns its content. The file is
 * opened first and examined through its descriptor, and it is read only after its type and mode
 * have passed. Every refusal goes through Refuse, which raises one error number with the path and
 * the problem.
 */
#include "connection/password.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "runtime/error.h"

namespace connection {

namespace {

constexpr long kPathFileAccessError = 75;

[[noreturn]] void Refuse(const std::filesystem::path& path, std::string_view problem) {
  throw rt::RuntimeError(kPathFileAccessError, "Path/File access error: the password file " +
                                                   path.string() + " " + std::string(problem));
}

// Closes the descriptor on every way out.
class FileDescriptor {
 public:
  // Takes ownership of fd, which may be negative after a failed open; copying is deleted so that
  // no descriptor is closed twice.
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Get() const noexcept { return fd_; }

 private:
  int fd_;
};

// Keeps the permission bits and drops the file type: 0100644 gives "0644".
std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

std::filesystem::path PasswordFilePath() {
  std::filesystem::path base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;  // a relative value is to be ignored
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
      const passwd* entry = ::getpwuid(::geteuid());
      home = entry != nullptr ? entry->pw_dir : "";
    }
    base = std::filesystem::path(home) / ".config";
  }
  return base / "turn-kiosk" / "password";
}

std::string ReadPassword() {
  const std::filesystem::path path = PasswordFilePath();
  // O_NONBLOCK: a FIFO in its place must not hang the kiosk; it is refused below.
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.Get() < 0) {
    // Saved at once, because building the message may change errno.
    const int error = errno;
    if (error == ENOENT) Refuse(path, "is missing");
    Refuse(path, std::string("cannot be opened: ") + std::strerror(error));
  }
  struct stat status {};
  // Examining the descriptor, not the path, ties the checks to the very file that is read below,
  // even if the path is replaced meanwhile.
  if (::fstat(file.Get(), &status) != 0) {
    Refuse(path, std::string("cannot be examined: ") + std::strerror(errno));
  }
  if (S_ISDIR(status.st_mode)) Refuse(path, "is a directory, not a file");
  if (!S_ISREG(status.st_mode)) Refuse(path, "is not a regular file");
  // The mask covers all group and other bits: 0640 & 077 is 040 and is refused, 0600 gives 0 and
  // passes.
  if ((status.st_mode & 077) != 0) {
    Refuse(path, "is readable or writable by group or others (mode " + ModeText(status.st_mode) +
                     "); it must be for its owner only (chmod 600)");
  }
  std::string content;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      Refuse(path, std::string("cannot be read: ") + std::strerror(errno));
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  // Tested before the lone '\n', or the '\r' would stay in the password. Just one line ending
  // goes: "abc\n\n" becomes "abc\n".
  if (content.ends_with("\r\n")) {
    content.resize(content.size() - 2);
  } else if (content.ends_with('\n')) {
    content.pop_back();
  }
  return content;
}

}  // namespace connection
