#pragma once

// Helpers of the data tests: the private server's folder, SQL as root through the mariadb
// client over the socket, and scoped changes of the environment.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// The private server's folder (KIOSK_MARIADB_DIR); fails the test when it is not set.
std::filesystem::path MariadbDir();

// Runs SQL as root in kelvaro on the given server folder; returns the rows, columns split by
// tabs (NULL reads "NULL"). Fails the test when the client fails.
std::vector<std::vector<std::string>> RootSql(const std::string& sql,
                                              const std::filesystem::path& dir = MariadbDir());

// One value of the first row.
std::string RootValue(const std::string& sql, const std::filesystem::path& dir = MariadbDir());

// Drops turnos and creates it again from db/turnos.sql: an empty table.
void RecreateTurnos();

// Runs a shell command; its exit status.
int Shell(const std::string& command);

// A fresh folder under the test's temporary directory, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const noexcept { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets (or with nullopt, unsets) one environment variable, restoring it at the end.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Writes a file with the given content and mode.
void WriteFile(const std::filesystem::path& path, const std::string& content,
               std::filesystem::perms mode);

// The password that the private server gave brivalto.
std::string ServerPassword();

}  // namespace testing_support
