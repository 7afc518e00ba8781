// The turn number, the last-number query and the turn statement on the real table.

#include "screens/turns.h"

#include <gtest/gtest.h>

#include <optional>

#include "connection/Module1.h"
#include "runtime/data.h"
#include "runtime/value.h"
#include "tests/data/support.h"

namespace {

using testing_support::RecreateTurnos;
using testing_support::RootSql;
using testing_support::RootValue;

// One conversion and its outcome: when `result` holds a number, `error` is not read; when it is
// empty, the conversion must throw with `error` as its number.
struct IntegerCase {
  rt::Value value;
  std::optional<std::int16_t> result;  // nullopt: the error below
  long error;
};

TEST(ToInteger16, ConvertsNumbersAndNumericTextAndRefusesTheRest) {
  // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, which neither truncation nor
  // rounding up would give. Text may carry spaces, a sign or an exponent, but "0x10" and empty
  // text count as no number. "40000" is a number that does not fit, hence overflow and not a type
  // mismatch.
  const IntegerCase cases[] = {
      {rt::Value(0.0), 0, 0},
      {rt::Value(41.0), 41, 0},
      {rt::Value(-2.0), -2, 0},
      {rt::Value(32767.0), 32767, 0},
      {rt::Value(-32768.0), -32768, 0},
      {rt::Value(2.5), 2, 0},
      {rt::Value(3.5), 4, 0},
      {rt::Value(std::string("41")), 41, 0},
      {rt::Value(std::string(" 99 ")), 99, 0},
      {rt::Value(std::string("-2")), -2, 0},
      {rt::Value(std::string("0")), 0, 0},
      {rt::Value(std::string("1e2")), 100, 0},
      {rt::Value(32768.0), std::nullopt, rt::err::kOverflow},
      {rt::Value(-32769.0), std::nullopt, rt::err::kOverflow},
      {rt::Value(std::string("40000")), std::nullopt, rt::err::kOverflow},
      {rt::Value(std::string("abc")), std::nullopt, rt::err::kTypeMismatch},
      {rt::Value(std::string("")), std::nullopt, rt::err::kTypeMismatch},
      {rt::Value(std::string("0x10")), std::nullopt, rt::err::kTypeMismatch},
      {rt::Value(), std::nullopt, rt::err::kInvalidUseOfNull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.Describe());
    if (c.result) {
      EXPECT_EQ(rt::ToInteger16(c.value), *c.result);
      continue;
    }
    // A conversion that returns reaches ADD_FAILURE; the expected error skips it and is examined
    // in the handler.
    try {
      (void)rt::ToInteger16(c.value);
      ADD_FAILURE() << "converted";
    } catch (const rt::RuntimeError& e) {
      EXPECT_EQ(e.Number(), c.error);
      // The message must quote the refused value, so that the bad row can be recognised from it;
      // for null only the error number is required.
      if (!c.value.IsNull()) {
        EXPECT_NE(e.Description().find(c.value.Describe()), std::string::npos) << e.Description();
      }
    }
  }
}

TEST(NextNumber, FollowsTheRuleWithTheMendAt32767) {
  // The step back to 1 happens at exactly 99: 98 gives 99 and 100 gives 101. At 32767 adding one
  // would leave the 16-bit range, so that value also goes to 1.
  const std::pair<std::int16_t, std::int16_t> cases[] = {
      {0, 1},  {1, 2},   {41, 42},         {98, 99},       {99, 1},    {100, 101},
      {-1, 0}, {-2, -1}, {-32768, -32767}, {32766, 32767}, {32767, 1},
  };
  for (const auto& [before, after] : cases) {
    // ApplyNextNumber changes its argument in place, so each case works on a copy of the constant
    // table entry.
    std::int16_t numero = before;
    screens::ApplyNextNumber(numero);
    EXPECT_EQ(numero, after) << "from " << before;
  }
}

TEST(TurnStatement, IsHeadDecimalTextAndTail) {
  EXPECT_EQ(screens::TurnStatement(42, screens::kTailFacebook),
            "INSERT INTO turnos VALUES (NULL,'42',NOW(),'Facebook','Torvel');");
  // Head, number and tail add up: 33 characters, 2 for "42" and 29 for the Facebook tail make 64.
  // A stray space or quote in a constant changes the sum.
  EXPECT_EQ(screens::TurnStatement(42, screens::kTailFacebook).size(), 64u);
  EXPECT_EQ(screens::TurnStatement(-1, screens::kTailLocal),
            "INSERT INTO turnos VALUES (NULL,'-1',NOW(),'Local','Torvel');");
  EXPECT_EQ(screens::TurnStatement(0, screens::kTailRadio),
            "INSERT INTO turnos VALUES (NULL,'0',NOW(),'Radio','Torvel');");
  // The lowest 16-bit value has no positive counterpart in 16 bits, so a conversion that negates
  // first in that type would fail here.
  EXPECT_EQ(screens::DecimalText(-32768), "-32768");
  EXPECT_EQ(screens::DecimalText(7), "7");
  EXPECT_EQ(screens::kLastNumberQuery.size(), 75u);
  EXPECT_EQ(screens::kStatementHead.size(), 33u);
}

// Form_Load's reading of the last number, on the kiosk's one connection: steps 1 to 9.
std::int16_t LoadNumero() {
  // An empty table leaves this 0, and the rule then makes the first turn 1.
  std::int16_t numero = 0;
  // Must come first: the shared `conexion` is dereferenced two lines below.
  connection::ConectarBase();
  const std::string sql(screens::kLastNumberQuery);
  auto db = connection::conexion->db();
  auto rs = rt::Recordset::Create();
  rs->Open(sql, db);
  // The local handle is given up before the rows are read, so the loop shows that the open
  // recordset does not depend on it.
  db.reset();
  while (!rs->Eof()) {
    // A null, non-numeric or too large number throws from here, out of the function and past
    // Close.
    numero = rt::ToInteger16(rs->Fields()->Item("numero")->Value());
    rs->MoveNext();
  }
  rs->Close();
  return numero;
}

// A table content at start-up and what the first turn must then be; `error` is read only when
// `first_turn` is empty.
struct StartCase {
  std::string rows;  // VALUES of an INSERT (id, numero, fecha, medio, sucursal); empty: none
  std::optional<std::int16_t> first_turn;  // nullopt: the error below
  long error;
  bool text_only;  // the value cannot be stored in an integer column
};

// The '40000' row runs with both column types, since INT can hold it and the overflow comes from
// the 16-bit conversion. A null in the newest row is an error even though an older row holds 41.
const StartCase kStartCases[] = {
    {"", 1, 0, false},
    {"(NULL,'41',NOW(),'Local','Torvel')", 42, 0, false},
    {"(NULL,'99',NOW(),'Local','Torvel')", 1, 0, false},
    {"(NULL,'0',NOW(),'Local','Torvel')", 1, 0, false},
    {"(NULL,'98',NOW(),'Local','Torvel')", 99, 0, false},
    {"(NULL,'100',NOW(),'Local','Torvel')", 101, 0, false},
    {"(NULL,'-2',NOW(),'Local','Torvel')", -1, 0, false},
    {"(NULL,'32767',NOW(),'Local','Torvel')", 1, 0, false},
    // Only the greatest id counts: not the larger number, not the later date, not the order.
    {"(5,'900','2031-01-01 00:00:00','Radio','Otra'),"
     "(9,'41','2020-01-01 00:00:00','Local','Torvel'),"
     "(7,'500','2032-01-01 00:00:00','Internet','Torvel')",
     42, 0, false},
    {"(1,'10',NOW(),'Local','Torvel'),(2,'20',NOW(),'Radio','Torvel'),"
     "(3,'98',NOW(),'Instagram','Torvel')",
     99, 0, false},
    {"(NULL,'41',NOW(),'Local','Torvel'),(NULL,NULL,NOW(),'Local','Torvel')", std::nullopt,
     rt::err::kInvalidUseOfNull, false},
    {"(NULL,'abc',NOW(),'Local','Torvel')", std::nullopt, rt::err::kTypeMismatch, true},
    {"(NULL,'40000',NOW(),'Local','Torvel')", std::nullopt, rt::err::kOverflow, false},
};

// Runs the start cases against one column type, going through LoadNumero and ApplyNextNumber as
// one sequence.
void CheckStartNumbers(bool integer_column) {
  for (const auto& c : kStartCases) {
    if (integer_column && c.text_only) continue;
    SCOPED_TRACE(c.rows.empty() ? std::string("empty table") : c.rows);
    // The order matters: recreating restores the column type of db/turnos.sql, so the ALTER has to
    // follow it, and the INSERT comes last so that its values are stored in the type under test.
    RecreateTurnos();
    if (integer_column) RootSql("ALTER TABLE turnos MODIFY numero INT;");
    // Without rows there is no INSERT at all, as VALUES with nothing behind it is not valid SQL.
    if (!c.rows.empty()) RootSql("INSERT INTO turnos VALUES " + c.rows + ";");
    if (c.first_turn) {
      std::int16_t numero = LoadNumero();
      screens::ApplyNextNumber(numero);
      EXPECT_EQ(numero, *c.first_turn);
      continue;
    }
    try {
      (void)LoadNumero();
      ADD_FAILURE() << "the last row was converted";
    } catch (const rt::RuntimeError& e) {
      EXPECT_EQ(e.Number(), c.error) << e.Description();
    }
  }
}

TEST(LastNumber, StartNumbersWithATextColumn) {
  CheckStartNumbers(false);
  RecreateTurnos();
}

TEST(LastNumber, StartNumbersWithAnIntegerColumn) {
  CheckStartNumbers(true);
  // Also takes back the INT column, which would otherwise stay for the tests that follow.
  RecreateTurnos();
}

TEST(TurnStatement, AppendsExactlyTheRowForEachChannel) {
  const std::pair<std::string_view, std::string> channels[] = {
      {screens::kTailLocal, "Local"},         {screens::kTailFacebook, "Facebook"},
      {screens::kTailInstagram, "Instagram"}, {screens::kTailInternet, "Internet"},
      {screens::kTailRadio, "Radio"},         {screens::kTailRecomendacion, "Recomendacion"},
  };
  connection::ConectarBase();
  for (const auto& [tail, label] : channels) {
    SCOPED_TRACE(label);
    // A new table per channel restarts the ids, which is why each round can expect one row with id
    // 1.
    RecreateTurnos();
    screens::RunTurnStatement(42, tail);
    // The server compares `fecha` with its own clock, so neither the test machine's clock nor its
    // time zone matters; five seconds allow for the time between the INSERT and this query.
    const auto rows = RootSql(
        "SELECT id, numero, fecha, medio, sucursal, "
        "ABS(TIMESTAMPDIFF(SECOND, fecha, NOW())) <= 5 FROM turnos");
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 6u);
    EXPECT_EQ(rows[0][0], "1");
    EXPECT_EQ(rows[0][1], "42");
    EXPECT_NE(rows[0][2], "NULL");
    EXPECT_EQ(rows[0][3], label);
    EXPECT_EQ(rows[0][4], "Torvel");
    EXPECT_EQ(rows[0][5], "1") << "fecha " << rows[0][2] << " is not the server's NOW()";
  }
  RecreateTurnos();
}

TEST(TurnStatement, TurnsInARowFollowTheRuleOnOneConnection) {
  RecreateTurnos();
  // Starting from -2, four turns give -1, 0, 1 and 2, so the sequence passes through zero without
  // skipping it.
  RootSql("INSERT INTO turnos VALUES (NULL,'-2',NOW(),'Local','Torvel');");
  std::int16_t numero = LoadNumero();
  auto db = connection::conexion->db();
  const double id =
      db->Execute("SELECT CONNECTION_ID() AS id")->Fields()->Item("id")->Value().Number();
  // The server's counter of connection attempts, from all clients. Reading it over the kiosk's
  // open connection does not raise it.
  const auto connections = [&db] {
    return std::stol(db->Execute("SHOW GLOBAL STATUS LIKE 'Connections'")
                         ->Fields()
                         ->Item("Value")
                         ->Value()
                         .Text());
  };
  const long connections_before = connections();
  db.reset();
  const std::string_view tails[] = {screens::kTailRadio, screens::kTailRadio, screens::kTailLocal,
                                    screens::kTailInternet};
  for (auto tail : tails) {
    screens::ApplyNextNumber(numero);
    screens::RunTurnStatement(numero, tail);
  }
  // Each RootSql call starts a client with a connection of its own: this is the first of the two
  // counted at the end, the process list query the second. Another RootSql call in between would
  // change that count.
  EXPECT_EQ(RootSql("SELECT numero, medio, sucursal FROM turnos ORDER BY id"),
            (std::vector<std::vector<std::string>>{{"-2", "Local", "Torvel"},
                                                   {"-1", "Radio", "Torvel"},
                                                   {"0", "Radio", "Torvel"},
                                                   {"1", "Local", "Torvel"},
                                                   {"2", "Internet", "Torvel"}}));
  // The same connection served every statement, and the kiosk opened no other.
  db = connection::conexion->db();
  EXPECT_EQ(db->Execute("SELECT CONNECTION_ID() AS id")->Fields()->Item("id")->Value().Number(),
            id);
  const auto rows =
      RootSql("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER='brivalto'");
  EXPECT_EQ(rows.at(0).at(0), "1");
  // The root client's two queries in between are the only new connections.
  EXPECT_EQ(connections() - connections_before, 2);
  RecreateTurnos();
}

TEST(TurnStatement, FailsWithTheDatabasesErrorAndAppendsNothing) {
  connection::ConectarBase();
  // Without the table the INSERT must fail on the server; 1146 is the server's code for a table
  // that does not exist.
  RootSql("DROP TABLE turnos;");
  try {
    screens::RunTurnStatement(5, screens::kTailLocal);
    ADD_FAILURE() << "no error";
  } catch (const rt::DataError& e) {
    EXPECT_EQ(e.NativeCode(), 1146) << e.Description();
  }
  RecreateTurnos();
  EXPECT_EQ(RootValue("SELECT COUNT(*) FROM turnos"), "0");
}

}  // namespace
