// Class1, conexion and ConectarBase against the private server, and their failures.

#include "connection/Class1.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "connection/Module1.h"
#include "connection/password.h"
#include "runtime/data.h"
#include "tests/data/support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::MariadbDir;
using testing_support::RootSql;
using testing_support::RootValue;
using testing_support::ScopedEnv;
using testing_support::ServerPassword;
using testing_support::Shell;
using testing_support::TempDir;
using testing_support::WriteFile;

// Mode 0600, given to the password file wherever a test needs Conectar to get past reading it.
constexpr auto kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;

// Asks the server for its own id of the session, which tells two connections apart independently
// of the client objects. An exception from Execute passes through to the calling test.
double ConnectionId(const std::shared_ptr<rt::Connection>& cn) {
  return cn->Execute("SELECT CONNECTION_ID() AS id")->Fields()->Item("id")->Value().Number();
}

// Whether the server still lists the connection; a closed one may take a moment to go.
bool ServerLists(double id, bool expected) {
  // The id arrives as a double; without the cast to_string would write 12 as 12.000000.
  const std::string sql = "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID=" +
                          std::to_string(static_cast<long long>(id));
  // Up to 50 tries with 100 ms between them, so a state that never comes costs at least five
  // seconds.
  for (int i = 0; i < 50; ++i) {
    if ((RootValue(sql) == "1") == expected) return expected;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Out of tries, the result is the opposite of what was expected, which makes the caller's check
  // fail.
  return !expected;
}

// Reads a server-wide counter through the root account. The value is the second column, after the
// variable's name; -1 means that no usable row came back.
long GlobalStatus(const std::string& name) {
  const auto rows = RootSql("SHOW GLOBAL STATUS LIKE '" + name + "'");
  return rows.empty() || rows[0].size() < 2 ? -1 : std::stol(rows[0][1]);
}

TEST(Class1, DbBeforeConectarIsEmpty) {
  connection::Class1 c;
  EXPECT_EQ(c.db(), nullptr);
  // Cerrar has nothing to close.
  const auto failure = c.Cerrar();
  // The failure comes back as a value, not as an exception, so the test looks into the optional.
  // ASSERT stops here if it is empty, before the next line dereferences it.
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->Number(), rt::err::kObjectNotSet);
}

TEST(Class1, ConectarOpensAndDbHandsOutOneConnection) {
  connection::Class1 c;
  const auto failure = c.Conectar();
  ASSERT_FALSE(failure.has_value()) << failure->Description();
  auto first = c.db();
  auto second = c.db();
  ASSERT_NE(first, nullptr);
  // Equal pointers show one client object; the equal ids below show one session on the server.
  EXPECT_EQ(first.get(), second.get());
  EXPECT_TRUE(first->IsOpen());
  EXPECT_EQ(first->ConnectionString(),
            "DSN=kelvaro;UID=brivalto;PWD=" + ServerPassword() + ";DATABASE=kelvaro;OPTION=18475");
  const double id = ConnectionId(first);
  EXPECT_EQ(ConnectionId(second), id);
  first.reset();
  second.reset();
  // Released references leave the connection open in cnx.
  EXPECT_TRUE(c.db()->IsOpen());
  EXPECT_EQ(ConnectionId(c.db()), id);
  EXPECT_TRUE(ServerLists(id, true));
}

// Conectar replaces the connection that db hands out but does not close the one before it. Two
// different ids, both still listed by the server, prove that the sessions exist side by side.
TEST(Class1, SecondConectarOpensASecondConnectionAndKeepsTheFirstOpen) {
  connection::Class1 c;
  ASSERT_FALSE(c.Conectar().has_value());
  // Taken before the second Conectar, because afterwards db returns only the newer connection.
  auto earlier = c.db();
  const double first_id = ConnectionId(earlier);
  ASSERT_FALSE(c.Conectar().has_value());
  auto later = c.db();
  EXPECT_NE(earlier.get(), later.get());
  const double second_id = ConnectionId(later);
  EXPECT_NE(first_id, second_id);
  // The first was not closed: the reference taken before still works on it.
  EXPECT_TRUE(earlier->IsOpen());
  EXPECT_EQ(ConnectionId(earlier), first_id);
  EXPECT_TRUE(ServerLists(first_id, true));
  EXPECT_TRUE(ServerLists(second_id, true));
  // The checks above look at one id after the other; this single query sees both at the same
  // moment.
  EXPECT_EQ(RootValue("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID IN (" +
                      std::to_string(static_cast<long long>(first_id)) + "," +
                      std::to_string(static_cast<long long>(second_id)) + ")"),
            "2");
}

// Closing keeps the connection object, so the error number tells the two states apart:
// kObjectClosed after Cerrar, kObjectNotSet when Conectar never ran.
TEST(Class1, CerrarClosesAndDbStillHandsOutTheClosedConnection) {
  connection::Class1 c;
  ASSERT_FALSE(c.Conectar().has_value());
  const double id = ConnectionId(c.db());
  const auto closed = c.Cerrar();
  ASSERT_FALSE(closed.has_value()) << closed->Description();
  auto db = c.db();
  ASSERT_NE(db, nullptr);
  EXPECT_FALSE(db->IsOpen());
  try {
    db->Execute("SELECT 1");
    // Reached only if Execute did not throw. ADD_FAILURE records the failure and lets the rest of
    // the test run.
    ADD_FAILURE() << "a statement ran on a closed connection";
  } catch (const rt::RuntimeError& e) {
    EXPECT_EQ(e.Number(), rt::err::kObjectClosed);
  }
  // ServerLists returns false as soon as the id is gone, and the negation turns that into a pass.
  EXPECT_TRUE(!ServerLists(id, false));
  // A second Cerrar reports the failure of Close as its result.
  const auto again = c.Cerrar();
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->Number(), rt::err::kObjectClosed);
}

// ConectarBase returns nothing, so its success is read from conexion. The query for DATABASE()
// shows that the session really landed in the expected database.
TEST(ConectarBase, CreatesConexionAndOpensItsConnection) {
  connection::ConectarBase();
  ASSERT_TRUE(connection::conexion.Exists());
  auto db = connection::conexion->db();
  ASSERT_NE(db, nullptr);
  EXPECT_TRUE(db->IsOpen());
  EXPECT_EQ(db->Execute("SELECT DATABASE() AS d")->Fields()->Item("d")->Value().Text(), "kelvaro");
}

// A semicolon, braces, an equals sign and a space would be misread in a plain connection string.
// The value is therefore wrapped in braces and each closing brace inside it doubled, so the two in
// this password become four, while the opening brace stays single.
TEST(Class1, PasswordWithOddCharactersConnectsBraced) {
  const std::string original = ServerPassword();
  const std::string odd = "Pa;ss{w}}or=d x";
  // Restores the server's password, whatever the test does.
  struct Restore {
    std::string pw;
    ~Restore() { RootSql("ALTER USER 'brivalto'@'localhost' IDENTIFIED BY '" + pw + "';"); }
  } restore{original};
  // Runs after restore is constructed, so the old password comes back even when a later assertion
  // leaves the test early.
  RootSql("ALTER USER 'brivalto'@'localhost' IDENTIFIED BY 'Pa;ss{w}}or=d x';");
  TempDir config;
  ScopedEnv xdg("XDG_CONFIG_HOME", config.Path().string());
  // The newline at the end of the file is not part of the password: the connection string expected
  // below does not contain it.
  WriteFile(config.Path() / "turn-kiosk" / "password", odd + "\n", kOwnerOnly);
  connection::Class1 c;
  const auto failure = c.Conectar();
  ASSERT_FALSE(failure.has_value()) << failure->Description();
  EXPECT_EQ(c.db()->ConnectionString(),
            "DSN=kelvaro;UID=brivalto;PWD={Pa;ss{w}}}}or=d x};DATABASE=kelvaro;OPTION=18475");
  // CURRENT_USER() names the account the server authenticated, not merely the name the client
  // sent.
  EXPECT_EQ(c.db()->Execute("SELECT CURRENT_USER() AS u")->Fields()->Item("u")->Value().Text(),
            "brivalto@localhost");
}

// Each failure: what Conectar reports, and that ConectarBase raises the same. Each runs in a
// process of its own: the driver manager keeps what it read of an odbc.ini for the process.
struct FailureCase {
  std::string odbc_ini;       // the private server's unless given
  std::string password_file;  // the server's own password unless given
  std::string sqlstate;
  long native;
  std::string words;
};

// Runs one failing Conectar under its own ODBC file and configuration directory, then provokes the
// same failure through ConectarBase. A failed ASSERT leaves only this function, not the test that
// called it.
void CheckFailure(const FailureCase& c) {
  ScopedEnv ini("ODBCINI", c.odbc_ini.empty() ? (MariadbDir() / "odbc.ini").string() : c.odbc_ini);
  TempDir config;
  ScopedEnv xdg("XDG_CONFIG_HOME", config.Path().string());
  const std::string password = c.password_file.empty() ? ServerPassword() : c.password_file;
  // Written for every case, so that a failure meant to come from the data source or the socket
  // cannot come from a missing password file.
  WriteFile(config.Path() / "turn-kiosk" / "password", password, kOwnerOnly);

  const long denied_before = GlobalStatus("Access_denied_errors");
  connection::Class1 instance;
  const auto failure = instance.Conectar();
  ASSERT_TRUE(failure.has_value());
  // Sampled before ConectarBase makes its own attempt. A wrong password has raised the counter by
  // 1 at this point; read at the end, the difference would include the second attempt.
  const long denied_after = GlobalStatus("Access_denied_errors");
  // One attempt, not retried.
  EXPECT_EQ(denied_after - denied_before, c.sqlstate == "28000" ? 1 : 0);
  EXPECT_EQ(failure->Number(), rt::err::kDataProviderError);
  // For a wrong password this gives "[SQLSTATE 28000] [native 1045] ", including the trailing
  // space before the message.
  const std::string head =
      "[SQLSTATE " + c.sqlstate + "] [native " + std::to_string(c.native) + "] ";
  EXPECT_TRUE(failure->Description().starts_with(head)) << failure->Description();
  EXPECT_NE(failure->Description().find(c.words), std::string::npos) << failure->Description();
  // The description may reach a user, so neither the password nor the PWD key of the connection
  // string may appear in it.
  EXPECT_EQ(failure->Description().find(password), std::string::npos) << failure->Description();
  EXPECT_EQ(failure->Description().find("PWD="), std::string::npos) << failure->Description();
  // cnx holds the new connection, not open.
  ASSERT_NE(instance.db(), nullptr);
  EXPECT_FALSE(instance.db()->IsOpen());

  // ConectarBase raises the same failure: number and description.
  try {
    connection::ConectarBase();
    ADD_FAILURE() << "ConectarBase did not raise";
  } catch (const rt::RuntimeError& e) {
    EXPECT_EQ(e.Number(), rt::err::kDataProviderError);
    EXPECT_TRUE(e.Description().starts_with(head)) << e.Description();
    EXPECT_NE(e.Description().find(c.words), std::string::npos) << e.Description();
    EXPECT_EQ(e.Description().find(password), std::string::npos);
  }
}

// The one case with SQLSTATE 28000, so the only one where the denied counter has to rise.
TEST(Conectar, WrongPassword) {
  CheckFailure(
      {"", "Wr0ng-Passw0rd", "28000", 1045, "Access denied for user 'brivalto'@'localhost'"});
}

// The file defines a different source name, so the lookup already fails in the driver manager. No
// server is asked, which is why the native code is 0.
TEST(Conectar, UnknownDataSource) {
  TempDir temp;
  WriteFile(temp.Path() / "odbc.ini",
            "[elsewhere]\nDriver=MariaDB Unicode\nSOCKET=" + (MariadbDir() / "sock").string() +
                "\nDATABASE=kelvaro\n",
            kOwnerOnly);
  CheckFailure({(temp.Path() / "odbc.ini").string(), "", "IM002", 0, "Data source name not found"});
}

// The source name is found, but its socket path points to a file that was never created. The error
// therefore comes from the client library, with native code 2002.
TEST(Conectar, NoServerOnTheSocket) {
  TempDir temp;
  WriteFile(temp.Path() / "odbc.ini",
            "[kelvaro]\nDriver=MariaDB Unicode\nSOCKET=" + (temp.Path() / "no.sock").string() +
                "\nDATABASE=kelvaro\n",
            kOwnerOnly);
  CheckFailure({(temp.Path() / "odbc.ini").string(), "", "HY000", 2002,
                "Can't connect to local server through socket"});
}

// Read permission for others on the password file makes Conectar fail before it connects. The
// description has to name the path, so that the file can be found, but not repeat its content.
TEST(Conectar, PasswordFileProblemIsReportedNotRaised) {
  TempDir config;
  ScopedEnv xdg("XDG_CONFIG_HOME", config.Path().string());
  WriteFile(config.Path() / "turn-kiosk" / "password", "OpenToAll-9",
            kOwnerOnly | fs::perms::others_read);
  connection::Class1 c;
  const auto failure = c.Conectar();
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->Number(), 75);
  EXPECT_NE(failure->Description().find(connection::PasswordFilePath().string()),
            std::string::npos);
  EXPECT_EQ(failure->Description().find("OpenToAll-9"), std::string::npos);
  EXPECT_THROW(connection::ConectarBase(), rt::RuntimeError);
}

// A second private server of the test's own, stopped under an open connection.
TEST(Conectar, StoppedServer) {
  TempDir dir;
  const std::string script = std::string(KIOSK_SOURCE_DIR) + "/scripts/services/mariadb";
  const fs::path server = dir.Path() / "db";
  // Declared after dir and therefore destroyed first, so the server is stopped before its
  // directory goes. It is set up before the start command, which covers a start that fails halfway
  // as well.
  struct Stop {
    std::string command;
    ~Stop() { Shell(command); }
  } stop{"'" + script + "' stop '" + server.string() + "' >/dev/null"};
  ASSERT_EQ(Shell("'" + script + "' start '" + server.string() + "' >/dev/null"), 0);
  ScopedEnv ini("ODBCINI", (server / "odbc.ini").string());
  ScopedEnv xdg("XDG_CONFIG_HOME", (server / "config").string());

  connection::Class1 c;
  ASSERT_FALSE(c.Conectar().has_value());
  auto db = c.db();
  // A successful query first, so the later failure can only come from stopping the server.
  EXPECT_GT(ConnectionId(db), 0);
  ASSERT_EQ(Shell("'" + script + "' stop '" + server.string() + "'"), 0);

  // The open connection is not noticed lost until its next statement, which fails.
  try {
    db->Execute("SELECT 1");
    ADD_FAILURE() << "a statement ran on a stopped server";
  } catch (const rt::DataError& e) {
    // 2006 means the server has gone away, 2013 that the connection was lost during the query;
    // which one arrives depends on when the client notices.
    EXPECT_TRUE(e.NativeCode() == 2006 || e.NativeCode() == 2013) << e.Description();
  }
  // A new attempt finds nobody listening on the socket, so it reports 2002 instead of a lost
  // connection.
  const auto failure = c.Conectar();
  ASSERT_TRUE(failure.has_value());
  EXPECT_NE(failure->Description().find("[native 2002] "), std::string::npos)
      << failure->Description();
  EXPECT_NE(failure->Description().find("Can't connect to local server"), std::string::npos);
  EXPECT_THROW(connection::ConectarBase(), rt::RuntimeError);
}

}  // namespace
