// The data objects over the real driver manager, the MariaDB driver and the private server.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection/connection_string.h"
#include "connection/password.h"
#include "runtime/data.h"
#include "tests/data/support.h"

namespace {

using testing_support::RecreateTurnos;
using testing_support::RootSql;
using testing_support::RootValue;

// ReadPassword finds its file through the environment, so XDG_CONFIG_HOME must lead to the
// password of the running server. A failed Open raises an error, which ends the calling test.
std::shared_ptr<rt::Connection> OpenConnection() {
  auto cn = rt::Connection::Create();
  cn->SetConnectionString(connection::BuildConnectionString(connection::ReadPassword()));
  cn->Open();
  return cn;
}

// Runs f and hands back the run-time error it raised, so that a caller can check it in one
// expression. The result is a plain RuntimeError copy: whatever a derived class adds is cut off.
// Other exception types pass through.
template <class F>
rt::RuntimeError Raised(F&& f) {
  try {
    f();
  } catch (const rt::RuntimeError& e) {
    return e;
  }
  // ADD_FAILURE does not leave the function, so a value must still be returned. Number 0 matches
  // none of the numbers the callers expect, and their own checks fail too.
  ADD_FAILURE() << "no run-time error";
  return rt::RuntimeError(0, "");
}

TEST(Connection, NewIsClosedAndOpensWithTheString) {
  auto cn = rt::Connection::Create();
  EXPECT_FALSE(cn->IsOpen());
  const std::string text = connection::BuildConnectionString(connection::ReadPassword());
  cn->SetConnectionString(text);
  EXPECT_EQ(cn->ConnectionString(), text);
  cn->Open();
  EXPECT_TRUE(cn->IsOpen());
  auto rs = cn->Execute("SELECT CURRENT_USER() AS who, DATABASE() AS db");
  ASSERT_TRUE(rs->IsOpen());
  EXPECT_EQ(rs->Fields()->Item("who")->Value().Text(), "brivalto@localhost");
  EXPECT_EQ(rs->Fields()->Item("db")->Value().Text(), "kelvaro");
  cn->Close();
  EXPECT_FALSE(cn->IsOpen());
  // Close keeps the connection string, which is what lets a closed connection be opened again
  // without setting it anew.
  EXPECT_EQ(cn->ConnectionString(), text);
}

// A statement without a result set still returns a Recordset, not null, but a closed one. The
// counts come from the separate root client, so they show what reached the server: 1 after the
// first insert, 6 after five more. A statement run twice would show up as a higher count.
TEST(Connection, ExecuteWithoutRowsGivesAClosedRecordsetAndRunsOnce) {
  // The expected counts are absolute, so the table has to start empty.
  RecreateTurnos();
  auto cn = OpenConnection();
  auto rs = cn->Execute("INSERT INTO turnos VALUES (NULL,'7',NOW(),'Radio','Torvel');");
  ASSERT_NE(rs, nullptr);
  EXPECT_FALSE(rs->IsOpen());
  EXPECT_EQ(RootValue("SELECT COUNT(*) FROM turnos"), "1");
  // Statements that follow reuse the connection; each runs exactly once.
  for (int i = 0; i < 5; ++i)
    cn->Execute("INSERT INTO turnos VALUES (NULL,'8',NOW(),'Radio','Torvel');");
  EXPECT_EQ(RootValue("SELECT COUNT(*) FROM turnos"), "6");
  auto rows = cn->Execute("SELECT COUNT(*) AS n FROM turnos");
  ASSERT_TRUE(rows->IsOpen());
  EXPECT_EQ(rows->Fields()->Item("n")->Value().Number(), 6.0);
}

struct ValueCase {
  std::string expression;
  // Selects which of the two fields below is compared; for kNull neither is.
  enum { kNull, kNumber, kText } kind;
  double number;
  std::string text;
};

// Numeric columns must arrive as numbers, and character and date columns as text, so '42' in
// quotes stays text while 42 does not. Numbers are compared exactly.
TEST(Recordset, ValuesByColumnType) {
  auto cn = OpenConnection();
  const ValueCase cases[] = {
      {"NULL", ValueCase::kNull, 0, ""},
      {"CAST(NULL AS SIGNED)", ValueCase::kNull, 0, ""},
      {"42", ValueCase::kNumber, 42, ""},
      {"-2", ValueCase::kNumber, -2, ""},
      {"CAST(40000 AS SIGNED)", ValueCase::kNumber, 40000, ""},
      {"CAST(9007199254740993 AS SIGNED)", ValueCase::kNumber, 9007199254740992.0, ""},
      {"CAST(12.5 AS DECIMAL(6,2))", ValueCase::kNumber, 12.5, ""},
      {"CAST(-0.25 AS DOUBLE)", ValueCase::kNumber, -0.25, ""},
      {"1e300", ValueCase::kNumber, 1e300, ""},
      {"'42'", ValueCase::kText, 0, "42"},
      {"'abc'", ValueCase::kText, 0, "abc"},
      {"''", ValueCase::kText, 0, ""},
      {"'Su número es:'", ValueCase::kText, 0, "Su número es:"},
      {"'¡Hola! ¿Qué tal?'", ValueCase::kText, 0, "¡Hola! ¿Qué tal?"},
      {"CAST('2024-03-05 07:08:09' AS DATETIME)", ValueCase::kText, 0, "2024-03-05 07:08:09"},
      {"REPEAT('x', 1000)", ValueCase::kText, 0, std::string(1000, 'x')},
      {"REPEAT('ñ', 700)", ValueCase::kText, 0,
       [] {
         std::string s;
         for (int i = 0; i < 700; ++i) s += "ñ";
         return s;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    auto rs = rt::Recordset::Create();
    rs->Open("SELECT " + c.expression + " AS v", cn);
    // Fatal checks, because reading a field below needs an open recordset that stands on a row.
    ASSERT_TRUE(rs->IsOpen());
    ASSERT_FALSE(rs->Eof());
    const rt::Value& v = rs->Fields()->Item("v")->Value();
    switch (c.kind) {
      case ValueCase::kNull:
        EXPECT_TRUE(v.IsNull()) << v.Describe();
        break;
      case ValueCase::kNumber:
        ASSERT_TRUE(v.IsNumber()) << v.Describe();
        EXPECT_EQ(v.Number(), c.number);
        break;
      case ValueCase::kText:
        ASSERT_TRUE(v.IsText()) << v.Describe();
        EXPECT_EQ(v.Text(), c.text);
        break;
    }
    rs->Close();
  }
}

TEST(Recordset, WalksEveryRowThenStandsAtTheEnd) {
  RecreateTurnos();
  RootSql(
      "INSERT INTO turnos (numero, medio) VALUES ('5','Local'),('6','Radio'),(NULL,'Internet');");
  auto cn = OpenConnection();
  auto rs = rt::Recordset::Create();
  EXPECT_FALSE(rs->IsOpen());
  // A fresh recordset already stands on the first row after Open, so the loop reads before it
  // moves. ORDER BY fixes the row order that the comparison with seen relies on.
  rs->Open("SELECT id, numero, medio FROM turnos ORDER BY id", cn);
  std::vector<std::string> seen;
  while (!rs->Eof()) {
    auto fields = rs->Fields();
    EXPECT_EQ(fields->Count(), 3u);
    const auto& numero = fields->Item("NUMERO")->Value();  // any letter case
    seen.push_back((numero.IsNull() ? std::string("Null") : numero.Text()) + "/" +
                   fields->Item("Medio")->Value().Text());
    rs->MoveNext();
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"5/Local", "6/Radio", "Null/Internet"}));
  // Past the last row the recordset is still open, so moving on or asking for the fields raises
  // 3021, not the closed-object error.
  EXPECT_EQ(Raised([&] { rs->MoveNext(); }).Number(), 3021);
  EXPECT_EQ(Raised([&] { (void)rs->Fields(); }).Number(), 3021);
  rs->Close();
  // An empty result stands at the end at once.
  rs->Open("SELECT numero FROM turnos WHERE id < 0", cn);
  EXPECT_TRUE(rs->Eof());
  rs->Close();
}

// The server gives each session its own CONNECTION_ID. Equal ids from Execute and from
// Recordset.Open therefore prove that both ran over the one session of cn.
TEST(Recordset, OpensNoConnectionOfItsOwn) {
  auto cn = OpenConnection();
  auto first = cn->Execute("SELECT CONNECTION_ID() AS id");
  const double id = first->Fields()->Item("id")->Value().Number();
  first->Close();
  auto rs = rt::Recordset::Create();
  rs->Open("SELECT CONNECTION_ID() AS id", cn);
  EXPECT_EQ(rs->Fields()->Item("id")->Value().Number(), id);
}

TEST(Fields, UnknownNameRaisesItemNotFound) {
  auto cn = OpenConnection();
  auto rs = cn->Execute("SELECT 1 AS numero");
  const auto e = Raised([&] { (void)rs->Fields()->Item("numeros"); });
  EXPECT_EQ(e.Number(), rt::err::kItemNotFound);
  // The looked-up name is longer than the real column "numero", so this match proves that the
  // message quotes the requested name and not the existing column.
  EXPECT_NE(e.Description().find("numeros"), std::string::npos) << e.Description();
}

// Every operation on a closed object must raise the same number and text, Close included: closing
// twice is an error, not a no-op.
TEST(ClosedObjects, RaiseObjectClosed) {
  auto never_opened = rt::Connection::Create();
  auto cn = OpenConnection();
  auto open_rs = cn->Execute("SELECT 1 AS one");
  ASSERT_TRUE(open_rs->IsOpen());
  // This has to come after open_rs was checked to be open: closing the connection closes its
  // recordset too, and the last table entry depends on that.
  cn->Close();
  auto closed_rs = rt::Recordset::Create();

  struct Case {
    const char* name;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"Execute on a never-opened connection", [&] { never_opened->Execute("SELECT 1"); }},
      {"Execute on a closed connection", [&] { cn->Execute("SELECT 1"); }},
      {"Close on a closed connection", [&] { cn->Close(); }},
      {"Recordset.Open on a closed connection",
       [&] { rt::Recordset::Create()->Open("SELECT 1", cn); }},
      {"Eof of a closed recordset", [&] { (void)closed_rs->Eof(); }},
      {"Fields of a closed recordset", [&] { (void)closed_rs->Fields(); }},
      {"MoveNext of a closed recordset", [&] { closed_rs->MoveNext(); }},
      {"Close of a closed recordset", [&] { closed_rs->Close(); }},
      {"Eof of a recordset whose connection closed", [&] { (void)open_rs->Eof(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto e = Raised(c.call);
    EXPECT_EQ(e.Number(), rt::err::kObjectClosed);
    EXPECT_EQ(e.Description(), "Operation is not allowed when the object is closed.");
  }
  EXPECT_FALSE(open_rs->IsOpen());
  // Closed, the connection opens again.
  cn->Open();
  EXPECT_TRUE(cn->IsOpen());
  EXPECT_EQ(cn->Execute("SELECT 2 AS two")->Fields()->Item("two")->Value().Number(), 2.0);
}

struct DriverErrorCase {
  std::string statement;
  std::string sqlstate;
  // The server's own error number, as opposed to the standard five-character SQLSTATE.
  long native;
  std::string words;
};

// A DataError keeps the driver's parts separately and also joins them in its description, which
// for the first case begins "[SQLSTATE 42000] [native 1064] ". The third case needs a turnos table
// to exist; without one the server would answer 1146 instead of 1054.
TEST(DataError, CarriesTheDriversDiagnostics) {
  auto cn = OpenConnection();
  const DriverErrorCase cases[] = {
      {"SELEC 1", "42000", 1064, "You have an error in your SQL syntax"},
      {"SELECT numero FROM no_such_table", "42S02", 1146, "no_such_table' doesn't exist"},
      {"SELECT nope FROM turnos", "42S22", 1054, "Unknown column 'nope'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    try {
      cn->Execute(c.statement);
      ADD_FAILURE() << "no error";
    } catch (const rt::DataError& e) {
      EXPECT_EQ(e.SqlState(), c.sqlstate);
      EXPECT_EQ(e.NativeCode(), c.native);
      EXPECT_NE(e.Message().find(c.words), std::string::npos) << e.Message();
      EXPECT_EQ(e.Number(), rt::err::kDataProviderError);
      EXPECT_TRUE(e.Description().starts_with("[SQLSTATE " + c.sqlstate + "] [native " +
                                              std::to_string(c.native) + "] "))
          << e.Description();
      EXPECT_NE(e.Description().find(c.words), std::string::npos);
    }
  }
  // The connection survives a failed statement.
  EXPECT_EQ(cn->Execute("SELECT 3 AS v")->Fields()->Item("v")->Value().Number(), 3.0);
}

}  // namespace
