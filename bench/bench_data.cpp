// The data objects beside the bare ODBC calls they stand for, on the same private server.
#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "connection/Class1.h"
#include "connection/Module1.h"
#include "connection/connection_string.h"
#include "connection/password.h"
#include "runtime/data.h"
#include "screens/turns.h"

namespace {

// Accepts SQL_SUCCESS and SQL_SUCCESS_WITH_INFO; any other code, SQL_NO_DATA included, throws with
// just the label of the step, without the driver's own diagnostics.
void Check(SQLRETURN rc, const char* what) {
  if (!SQL_SUCCEEDED(rc)) throw std::runtime_error(std::string("ODBC call failed: ") + what);
}

// The plainest form of the same work: one environment, one connection, bare calls.
struct BareOdbc {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;

  BareOdbc() {
    Check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), "env");
    // The version has to be set before a connection handle is allocated from the environment: the
    // driver manager refuses the allocation otherwise.
    Check(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
          "version");
    Check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), "dbc");
  }
  ~BareOdbc() {
    // Children go before parents: a connection must be disconnected before its handle is freed,
    // and the environment can go only once it has no connection left.
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
  void Connect(const std::string& text) {
    Check(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)text.c_str(), SQL_NTS, nullptr, 0, nullptr,
                           SQL_DRIVER_NOPROMPT),
          "connect");
  }
  void ExecDirect(const std::string& sql) {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), "stmt");
    Check(SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS), "exec");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  }
  // Walks all rows and overwrites numero with column 1 of each, so the last row wins; a result
  // without rows gives 0.
  std::int16_t LastNumber() {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), "stmt");
    const std::string sql(screens::kLastNumberQuery);
    Check(SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS), "exec");
    char text[32] = {};
    SQLLEN length = 0;
    std::int16_t numero = 0;
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
      Check(SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &length), "get");
      numero = static_cast<std::int16_t>(std::stoi(text));
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return numero;
  }
};

std::string Text() { return connection::BuildConnectionString(connection::ReadPassword()); }

// The handler's own path: the program's one connection, the rule, the statement, Execute.
void BM_TurnStatement_Kiosk(benchmark::State& state) {
  // Connecting happens ahead of the timed loop, so the iterations measure the statement alone.
  connection::ConectarBase();
  std::int16_t numero = 0;
  for (auto _ : state) {
    screens::ApplyNextNumber(numero);
    screens::RunTurnStatement(numero, screens::kTailFacebook);
  }
}

void BM_TurnStatement_Baseline(benchmark::State& state) {
  BareOdbc odbc;
  odbc.Connect(Text());
  std::int16_t numero = 0;
  for (auto _ : state) {
    screens::ApplyNextNumber(numero);
    odbc.ExecDirect(screens::TurnStatement(numero, screens::kTailFacebook));
  }
}

void BM_FirstLoad_Kiosk(benchmark::State& state) {
  for (auto _ : state) {
    connection::Class1 conexion;
    // Conectar reports its failure as a value; throwing it here stops the run instead of timing a
    // dead connection.
    if (auto failure = conexion.Conectar()) throw *failure;
    auto rs = rt::Recordset::Create();
    auto db = conexion.db();
    rs->Open(screens::kLastNumberQuery, db);
    // Drops just this local reference: the open recordset and conexion each still hold the
    // connection.
    db.reset();
    std::int16_t numero = 0;
    while (!rs->Eof()) {
      numero = rt::ToInteger16(rs->Fields()->Item("numero")->Value());
      rs->MoveNext();
    }
    rs->Close();
    benchmark::DoNotOptimize(numero);
  }
}

void BM_FirstLoad_Baseline(benchmark::State& state) {
  for (auto _ : state) {
    // Built and destroyed within the iteration, so handles, connect and disconnect are all timed;
    // Text() also rereads the password file, as Conectar does.
    BareOdbc odbc;
    odbc.Connect(Text());
    benchmark::DoNotOptimize(odbc.LastNumber());
  }
}

// Wall-clock time is what counts here, because CPU time would leave out the waiting for the
// server.
BENCHMARK(BM_TurnStatement_Kiosk)->UseRealTime();
BENCHMARK(BM_TurnStatement_Baseline)->UseRealTime();
BENCHMARK(BM_FirstLoad_Kiosk)->UseRealTime();
BENCHMARK(BM_FirstLoad_Baseline)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
