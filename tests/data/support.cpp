/*
 * Helpers for the data tests: SQL run as root against the private server, and files, directories
 * and environment variables that are undone on scope exit. RootSql passes the statement and its
 * output through files in a TempDir, using the mariadb client and not the code under test, and
 * RootValue and RecreateTurnos build on it. Helpers report trouble as test failures and mostly
 * carry on with an empty result, so callers keep running.
 */
#include "tests/data/support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace testing_support {

namespace fs = std::filesystem;

fs::path MariadbDir() {
  const char* dir = std::getenv("KIOSK_MARIADB_DIR");
  if (dir == nullptr || dir[0] == '\0') {
    ADD_FAILURE() << "KIOSK_MARIADB_DIR is not set: run the tests through ctest";
    return {};
  }
  return dir;
}

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  // The exit code is valid only after a normal exit; a signal, or a failure to start the shell,
  // gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::vector<std::string>> RootSql(const std::string& sql, const fs::path& dir) {
  TempDir temp;
  const fs::path in = temp.Path() / "in.sql";
  const fs::path out = temp.Path() / "out.txt";
  const fs::path err = temp.Path() / "err.txt";
  WriteFile(in, sql, fs::perms::owner_read | fs::perms::owner_write);
  // -N leaves out the column names and -B separates cells by tabs, which the parsing below relies
  // on. The paths stand in single quotes, so they must not contain one themselves.
  const std::string command = "mariadb --no-defaults -S '" + (dir / "sock").string() +
                              "' -uroot -N -B kelvaro <'" + in.string() + "' >'" + out.string() +
                              "' 2>'" + err.string() + "'";
  const int status = Shell(command);
  std::ifstream out_stream(out);
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(out_stream, line);) {
    std::vector<std::string> row;
    std::stringstream cells(line);
    // An empty line yields a row without cells, so a lone empty string looks to RootValue like no
    // value at all.
    for (std::string cell; std::getline(cells, cell, '\t');) row.push_back(cell);
    rows.push_back(std::move(row));
  }
  if (status != 0) {
    std::ifstream err_stream(err);
    std::stringstream message;
    message << err_stream.rdbuf();
    ADD_FAILURE() << "root SQL failed (" << status << "): " << sql << "\n" << message.str();
  }
  return rows;
}

std::string RootValue(const std::string& sql, const fs::path& dir) {
  const auto rows = RootSql(sql, dir);
  if (rows.empty() || rows.front().empty()) {
    ADD_FAILURE() << "no value from: " << sql;
    return {};
  }
  return rows.front().front();
}

void RecreateTurnos() {
  std::ifstream schema(fs::path(KIOSK_SOURCE_DIR) / "db" / "turnos.sql");
  std::stringstream text;
  text << schema.rdbuf();
  // This returns from RecreateTurnos only; the calling test goes on with the old table.
  ASSERT_FALSE(text.str().empty()) << "db/turnos.sql not found";
  RootSql("DROP TABLE IF EXISTS turnos;\n" + text.str());
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::random_device random;
  path_ = fs::path(base != nullptr && base[0] != '\0' ? base : "/tmp") /
          ("kiosk-test-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  // The error_code overloads do not throw, which matters in a destructor.
  std::error_code ignored;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // The old value is copied before the change, as setenv may invalidate the pointer. An empty old_
  // means the variable was unset, which the destructor restores as such.
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  if (value) {
    ::setenv(name_.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    ::setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

void WriteFile(const fs::path& path, const std::string& content, fs::perms mode) {
  fs::create_directories(path.parent_path());
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << content;
  }
  fs::permissions(path, mode);
}

std::string ServerPassword() {
  std::ifstream file(MariadbDir() / "config" / "turn-kiosk" / "password", std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  std::string pw = text.str();
  // "\r\n" is tested first, since such text also ends with "\n" and would otherwise keep its "\r".
  if (pw.ends_with("\r\n")) {
    pw.resize(pw.size() - 2);
  } else if (pw.ends_with('\n')) {
    pw.pop_back();
  }
  return pw;
}

}  // namespace testing_support
