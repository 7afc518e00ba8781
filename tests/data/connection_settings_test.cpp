// The connection string and the password file, without a server.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <locale>
#include <sstream>

#include "connection/connection_string.h"
#include "connection/password.h"
#include "runtime/error.h"
#include "tests/data/support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFile;

// Mode 0600, the baseline for the password files below. The refusal table adds one group or others
// bit to it at a time, and each such bit is enough for ReadPassword to refuse the file.
constexpr auto kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;

struct StringCase {
  std::string password;
  std::string expected;
};

// Pins when the password is wrapped in braces: a semicolon, a brace, or a blank or tab at either
// end calls for them, while "=" and inner blanks do not. Inside the braces only "}" is doubled, so
// "clo}se" becomes {clo}}se} and "}}" becomes one opening and five closing braces, whereas the "{"
// of "{open" stays single.
TEST(ConnectionString, PlainEmptyAndQuotedForms) {
  const StringCase cases[] = {
      {"s3cret", "DSN=kelvaro;UID=brivalto;PWD=s3cret;DATABASE=kelvaro;OPTION=18475"},
      {"", "DSN=kelvaro;UID=brivalto;PWD=;DATABASE=kelvaro;OPTION=18475"},
      {"a=b", "DSN=kelvaro;UID=brivalto;PWD=a=b;DATABASE=kelvaro;OPTION=18475"},
      {"inner blank", "DSN=kelvaro;UID=brivalto;PWD=inner blank;DATABASE=kelvaro;OPTION=18475"},
      {"pa;ss", "DSN=kelvaro;UID=brivalto;PWD={pa;ss};DATABASE=kelvaro;OPTION=18475"},
      {"x;UID=root", "DSN=kelvaro;UID=brivalto;PWD={x;UID=root};DATABASE=kelvaro;OPTION=18475"},
      {"{open", "DSN=kelvaro;UID=brivalto;PWD={{open};DATABASE=kelvaro;OPTION=18475"},
      {"clo}se", "DSN=kelvaro;UID=brivalto;PWD={clo}}se};DATABASE=kelvaro;OPTION=18475"},
      {"}}", "DSN=kelvaro;UID=brivalto;PWD={}}}}};DATABASE=kelvaro;OPTION=18475"},
      {" lead", "DSN=kelvaro;UID=brivalto;PWD={ lead};DATABASE=kelvaro;OPTION=18475"},
      {"trail ", "DSN=kelvaro;UID=brivalto;PWD={trail };DATABASE=kelvaro;OPTION=18475"},
      {"\tlead", "DSN=kelvaro;UID=brivalto;PWD={\tlead};DATABASE=kelvaro;OPTION=18475"},
      {"cañón", "DSN=kelvaro;UID=brivalto;PWD=cañón;DATABASE=kelvaro;OPTION=18475"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("password \"" + c.password + "\"");
    EXPECT_EQ(connection::BuildConnectionString(c.password), c.expected);
  }
}

// The fixed text is 29 characters up to and including "PWD=" and 30 from ";DATABASE" on, which
// makes 59. The sum holds only for passwords that need no quoting, since braces would add at least
// two more, so keep special characters out of this list.
TEST(ConnectionString, LengthIsFiftyNinePlusThePassword) {
  for (const std::string password : {"", "a", "0123456789", "brivalto-2024"}) {
    const std::string text = connection::BuildConnectionString(password);
    EXPECT_EQ(text.size(), 59 + password.size()) << text;
    EXPECT_TRUE(text.starts_with("DSN=kelvaro;UID=brivalto;PWD=")) << text;
    EXPECT_TRUE(text.ends_with(";DATABASE=kelvaro;OPTION=18475")) << text;
  }
}

TEST(ConnectionString, OptionTextUnderAGermanLocale) {
  // This assertion comes before any locale object is built, because the std::locale constructor
  // throws when the named locale is missing. A failed setlocale changes nothing, so leaving here
  // needs no clean-up.
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
      << "the de_DE.UTF-8 locale is missing (LOCPATH=" << (std::getenv("LOCPATH") ?: "") << ")";
  // Both the C and the C++ global locale have to be German while the string is built, so that
  // neither printf-style nor stream formatting could hide a dependence on them.
  const std::locale old = std::locale::global(std::locale("de_DE.UTF-8"));
  // The locale really groups digits, so a formatted 18475 would show it.
  std::ostringstream grouped;
  grouped.imbue(std::locale());
  grouped << 18475;
  char printed[32];
  // The apostrophe flag asks printf for the thousands grouping of the current C locale. It is the
  // C counterpart of the stream check above.
  std::snprintf(printed, sizeof printed, "%'d", 18475);
  const std::string text = connection::BuildConnectionString("pw");
  // The locales go back before the first expectation, so the checks run, and later tests start,
  // without German number formatting. The results were captured in local variables for that
  // purpose.
  std::locale::global(old);
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(grouped.str(), "18.475");
  EXPECT_STREQ(printed, "18.475");
  EXPECT_EQ(text, "DSN=kelvaro;UID=brivalto;PWD=pw;DATABASE=kelvaro;OPTION=18475");
}

// Each block sets its own environment, and the ScopedEnv destructors put the old values back at
// its closing brace. An empty XDG_CONFIG_HOME counts as unset, so the second and third blocks
// expect the same path under HOME.
TEST(PasswordFile, PathFollowsXdgConfigHomeThenHome) {
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "/srv/conf");
    EXPECT_EQ(connection::PasswordFilePath(), fs::path("/srv/conf/turn-kiosk/password"));
  }
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv home("HOME", "/home/kiosk");
    EXPECT_EQ(connection::PasswordFilePath(), fs::path("/home/kiosk/.config/turn-kiosk/password"));
  }
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "");
    ScopedEnv home("HOME", "/home/kiosk");
    EXPECT_EQ(connection::PasswordFilePath(), fs::path("/home/kiosk/.config/turn-kiosk/password"));
  }
}

struct ReadCase {
  std::string name;
  std::string content;
  std::string expected;
};

// One line ending at most is removed, and "\r\n" counts as one. So "s3cret\r\n" gives "s3cret",
// but "s3cret\n\n" keeps its first newline, and blanks are part of the password.
TEST(PasswordFile, ReadsTheContentWithOneTrailingNewlineDropped) {
  const ReadCase cases[] = {
      {"plain", "s3cret", "s3cret"},
      {"newline", "s3cret\n", "s3cret"},
      {"crlf", "s3cret\r\n", "s3cret"},
      {"two newlines", "s3cret\n\n", "s3cret\n"},
      {"empty", "", ""},
      {"only newline", "\n", ""},
      {"odd characters", "a;b{c}d=e", "a;b{c}d=e"},
      {"blanks kept", " pw ", " pw "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir config;
    ScopedEnv xdg("XDG_CONFIG_HOME", config.Path().string());
    // The mode matters here: with any group or others bit from the refusal table, ReadPassword
    // would raise an error instead of returning the content.
    WriteFile(config.Path() / "turn-kiosk" / "password", c.content, kOwnerOnly);
    EXPECT_EQ(connection::ReadPassword(), c.expected);
  }
}

struct RefusalCase {
  std::string name;
  // Applied only when make_file is set; the missing and directory cases ignore it.
  fs::perms mode;
  bool make_directory;
  bool make_file;
  std::string problem;  // part of the description
};

// Every refusal is error 75, whose description must name the full path and the reason. The content
// must not leak: the test password ends in "top-secret", so searching both message texts for
// "secret" would find it.
TEST(PasswordFile, RefusesMissingOpenOrOddFilesNamingThePathNotTheContent) {
  const std::string secret = "Zq;7{x}=top-secret";
  const RefusalCase cases[] = {
      {"missing", kOwnerOnly, false, false, "is missing"},
      {"directory", fs::perms::owner_all, true, false, "is a directory"},
      {"group readable", kOwnerOnly | fs::perms::group_read, false, true, "group or others"},
      {"world readable", kOwnerOnly | fs::perms::others_read, false, true, "group or others"},
      {"group writable", kOwnerOnly | fs::perms::group_write, false, true, "group or others"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir config;
    ScopedEnv xdg("XDG_CONFIG_HOME", config.Path().string());
    const fs::path path = config.Path() / "turn-kiosk" / "password";
    // The parent directory is made by hand because the missing and directory cases never reach
    // WriteFile, which would otherwise create it.
    fs::create_directories(path.parent_path());
    if (c.make_directory) fs::create_directory(path);
    if (c.make_file) WriteFile(path, secret, c.mode);
    try {
      (void)connection::ReadPassword();
      ADD_FAILURE() << "no error for " << c.name;
    } catch (const rt::RuntimeError& e) {
      EXPECT_EQ(e.Number(), 75);
      EXPECT_NE(e.Description().find(path.string()), std::string::npos) << e.Description();
      EXPECT_NE(e.Description().find(c.problem), std::string::npos) << e.Description();
      EXPECT_EQ(e.Description().find("secret"), std::string::npos) << e.Description();
      EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos);
    }
  }
}

// Which half runs depends on the user: root tests the FIFO, anyone else the mode-000 file.
TEST(PasswordFile, FifoOrUnreadableFileIsRefused) {
  if (::geteuid() == 0) {
    // root reads a mode-000 file anyway; a FIFO stands in for a file that cannot be read.
    TempDir config;
    ScopedEnv xdg("XDG_CONFIG_HOME", config.Path().string());
    const fs::path path = config.Path() / "turn-kiosk" / "password";
    fs::create_directories(path.parent_path());
    // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the test
    // instead of failing it. Mode 0600 keeps the group or others refusal out of play, leaving the
    // file type as the reason.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    try {
      (void)connection::ReadPassword();
      ADD_FAILURE() << "a FIFO was accepted";
    } catch (const rt::RuntimeError& e) {
      EXPECT_EQ(e.Number(), 75);
      EXPECT_NE(e.Description().find("not a regular file"), std::string::npos) << e.Description();
    }
    return;
  }
  TempDir config;
  ScopedEnv xdg("XDG_CONFIG_HOME", config.Path().string());
  const fs::path path = config.Path() / "turn-kiosk" / "password";
  // WriteFile sets the mode after writing, so the content gets in even though the finished file
  // grants nobody access.
  WriteFile(path, "pw", fs::perms::none);
  EXPECT_THROW((void)connection::ReadPassword(), rt::RuntimeError);
}

}  // namespace
