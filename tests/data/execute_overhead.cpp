// Times one Connection::Execute against a bare SQLExecDirect on the same kind of open
// connection, statement for statement, and prints the ratio. Run with the private
// server's ODBCINI and XDG_CONFIG_HOME.

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "connection/connection_string.h"
#include "connection/password.h"
#include "runtime/data.h"

namespace {

using Clock = std::chrono::steady_clock;

// Both sides send this same text, so the server does equal work for each and the difference is the
// cost of the wrapper. Every round adds two rows to turnos.
constexpr const char* kStatement =
    "INSERT INTO turnos VALUES (NULL,'42',NOW(),'Facebook','Torvel');";

bool Ok(SQLRETURN rc) { return SQL_SUCCEEDED(rc); }

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
  const std::string text = connection::BuildConnectionString(connection::ReadPassword());

  auto cn = rt::Connection::Create();
  cn->SetConnectionString(text);
  cn->Open();

  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  // The order is fixed by ODBC: the version must be set on the environment before a connection
  // handle is allocated, and a statement handle needs a connected one. The || chain stops at the
  // first failure. The casts are there because the API takes non-const pointers even for input
  // text.
  if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)) ||
      !Ok(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                        0)) ||
      !Ok(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc)) ||
      !Ok(SQLDriverConnect(dbc, nullptr,
                           reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS,
                           nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)) ||
      !Ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) {
    std::fprintf(stderr, "bare connection failed\n");
    return 1;
  }
  const std::string sql = kStatement;
  std::vector<double> ours;
  std::vector<double> bare;
  // Interleaved, so that drift of the server hits both alike.
  for (int i = 0; i < rounds; ++i) {
    auto t0 = Clock::now();
    cn->Execute(sql);
    // t1 ends one measurement and starts the other. The recordset returned by Execute is a
    // discarded temporary, destroyed before this line, so its release counts towards Execute.
    auto t1 = Clock::now();
    if (!Ok(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                          static_cast<SQLINTEGER>(sql.size())))) {
      std::fprintf(stderr, "bare SQLExecDirect failed\n");
      return 1;
    }
    // Closes any cursor but keeps the handle, so the next round can reuse it. It lies inside the
    // timed span, as the clean-up of Execute does.
    SQLFreeStmt(stmt, SQL_CLOSE);
    auto t2 = Clock::now();
    ours.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    bare.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
  }
  std::sort(ours.begin(), ours.end());
  std::sort(bare.begin(), bare.end());
  // Medians keep a few slow rounds from distorting the result. With 2000 rounds this picks index
  // 1000, the upper of the two middle values.
  const double ours_median = ours[ours.size() / 2];
  const double bare_median = bare[bare.size() / 2];
  std::printf("rounds %d  Execute median %.1f us  bare SQLExecDirect median %.1f us  ratio %.3f\n",
              rounds, ours_median, bare_median, ours_median / bare_median);
  // Children go before parents: the statement, then the session, then the connection handle, and
  // the environment last.
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return 0;
}
