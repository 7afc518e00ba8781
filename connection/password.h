#pragma once

#include <filesystem>
#include <string>

namespace connection {

// Where the installation keeps the database password: turn-kiosk/password in the user's
// configuration directory ($XDG_CONFIG_HOME, else ~/.config).
std::filesystem::path PasswordFilePath();

// The password, with one trailing newline dropped. The file must be a regular file readable
// by its owner only. Raises a RuntimeError that names the file and the problem, never the
// password.
std::string ReadPassword();

}  // namespace connection
