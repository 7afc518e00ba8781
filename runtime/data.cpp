/*
 * Runs SQL text over ODBC and offers the rows one at a time as named fields. A Connection owns the
 * environment, the connection handle and one spare statement; Execute and Recordset::Open both run
 * text through Handles::Run, then either give the statement back or hand it to a recordset, which
 * fetches its first row at once. Each statement remembers the session it was run in, and
 * Connection::Close raises the session number, so recordsets of an earlier session count as closed
 * and do not free their handles again. ODBC failures are gathered from the diagnostic records and
 * raised as DataError.
 */
#include "runtime/data.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <utility>

namespace rt {

namespace {

constexpr long kObjectOpen = 3705;
constexpr long kNoCurrentRecord = 3021;

[[noreturn]] void ThrowClosed() {
  throw RuntimeError(err::kObjectClosed, "Operation is not allowed when the object is closed.");
}

[[noreturn]] void ThrowOpen() {
  throw RuntimeError(kObjectOpen, "Operation is not allowed when the object is open.");
}

[[noreturn]] void ThrowNoCurrentRecord() {
  throw RuntimeError(kNoCurrentRecord,
                     "Either BOF or EOF is True, or the current record has been deleted. "
                     "Requested operation requires a current record.");
}

// The one owner of one ODBC handle.
template <SQLSMALLINT kType>
class Handle {
 public:
  Handle() = default;
  explicit Handle(SQLHANDLE handle) : handle_(handle) {}
  // The source is left null, so only one of the two destructors frees the handle.
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    // Without this test a self-move would free the handle and then keep null.
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Reset(); }

  SQLHANDLE Get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return handle_ != SQL_NULL_HANDLE; }
  void Reset() noexcept {
    // handle_ is null before the free call runs, so a second Reset does nothing.
    if (handle_ != SQL_NULL_HANDLE) SQLFreeHandle(kType, std::exchange(handle_, nullptr));
  }
  // Lets go of a handle that the driver manager has freed already (on disconnect).
  void Forget() noexcept { handle_ = SQL_NULL_HANDLE; }

 private:
  SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

using EnvHandle = Handle<SQL_HANDLE_ENV>;
using DbcHandle = Handle<SQL_HANDLE_DBC>;
using StmtHandle = Handle<SQL_HANDLE_STMT>;

// The result need not end in a zero, so callers pass the length explicitly and not SQL_NTS.
SQLCHAR* Chars(std::string_view text) {
  // The driver manager's input strings are not const in its prototypes; it does not write them.
  return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.data()));
}

struct Diagnostic {
  std::string sqlstate;
  long native_code = 0;
  std::string message;
};

// Asks for records 1, 2, 3 and so on until the driver manager has no more; a null handle gives an
// empty list.
std::vector<Diagnostic> CollectDiagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  std::vector<Diagnostic> records;
  if (handle == SQL_NULL_HANDLE) return records;
  for (SQLSMALLINT i = 1;; ++i) {
    SQLCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    std::string message(512, '\0');
    SQLRETURN rc =
        SQLGetDiagRec(type, handle, i, state, &native, reinterpret_cast<SQLCHAR*>(message.data()),
                      static_cast<SQLSMALLINT>(message.size()), &length);
    // The reported length leaves out the terminating zero: a 600-byte message does not fit into
    // 512, so the same record is read again into 601 bytes.
    if (rc == SQL_SUCCESS_WITH_INFO && static_cast<std::size_t>(length) >= message.size()) {
      message.assign(static_cast<std::size_t>(length) + 1, '\0');
      rc =
          SQLGetDiagRec(type, handle, i, state, &native, reinterpret_cast<SQLCHAR*>(message.data()),
                        static_cast<SQLSMALLINT>(message.size()), &length);
    }
    if (!SQL_SUCCEEDED(rc)) break;
    // Cuts the padding zeros off, and never goes beyond what the buffer can hold next to its
    // terminator.
    message.resize(std::min(static_cast<std::size_t>(length), message.size() - 1));
    records.push_back({reinterpret_cast<const char*>(state), native, std::move(message)});
  }
  return records;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text
// cannot loop; an empty search text would match everywhere and is turned away.
void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
  if (what.empty()) return;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // The cast matters for bytes above 127: tolower is undefined for negative values other than
    // EOF.
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

// Keeps the connection string and its password out of a message, whatever a driver echoes.
std::string Redact(std::string message, std::string_view connection_string) {
  // The whole string goes first, since masking the password inside it would stop it from matching.
  ReplaceAll(message, connection_string, "<connection string>");
  // Steps from attribute to attribute, so PWD= is looked for only at the start or right behind a
  // semicolon. In "DSN=kelvaro;UID=brivalto;PWD=..." at takes the values 0, 12 and 25.
  for (std::size_t at = 0; at < connection_string.size();) {
    const auto rest = connection_string.substr(at);
    if (StartsWithNoCase(rest, "PWD=")) {
      std::string_view raw = rest.substr(4);
      std::string plain;
      // For {a}}b} the loop leaves "a}b" in plain, while raw keeps the braced spelling; a driver
      // may echo either form, so both are masked.
      if (!raw.empty() && raw.front() == '{') {
        std::size_t i = 1;
        for (; i < raw.size(); ++i) {
          if (raw[i] == '}') {
            if (i + 1 < raw.size() && raw[i + 1] == '}') {
              plain += '}';
              ++i;
            } else {
              break;
            }
          } else {
            plain += raw[i];
          }
        }
        // i stands on the closing brace, which belongs to raw; if there is none, i equals the size
        // and the whole rest is taken.
        raw = raw.substr(0, std::min(i + 1, raw.size()));
      } else {
        raw = raw.substr(0, raw.find(';'));
        plain = std::string(raw);
      }
      // A very short password would match ordinary words of the message.
      if (plain.size() >= 3) {
        // The raw form goes first: it can contain the plain one and would no longer match once
        // that was masked.
        ReplaceAll(message, raw, "****");
        ReplaceAll(message, plain, "****");
      }
      break;
    }
    const auto semicolon = connection_string.find(';', at);
    if (semicolon == std::string_view::npos) break;
    at = semicolon + 1;
  }
  return message;
}

// The first record supplies the SQLSTATE and native code of the error, and later records are
// appended to its message. Without records the return code is all there is to report. When secret
// is given, the connection string and password are taken out before the error is raised.
[[noreturn]] void ThrowDiagnostics(SQLSMALLINT type, SQLHANDLE handle, SQLRETURN rc,
                                   std::string_view what, std::string_view secret = {}) {
  auto records = CollectDiagnostics(type, handle);
  if (records.empty()) {
    throw DataError("HY000", 0,
                    std::string(what) + " failed with return code " + std::to_string(rc));
  }
  std::string message = records.front().message;
  for (std::size_t i = 1; i < records.size(); ++i) {
    message += "; [SQLSTATE " + records[i].sqlstate + "] [native " +
               std::to_string(records[i].native_code) + "] " + records[i].message;
  }
  throw DataError(records.front().sqlstate, records.front().native_code,
                  Redact(std::move(message), secret));
}

// Belongs directly after the call it checks, because the next ODBC call on the same handle
// discards the diagnostics.
void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, std::string_view what) {
  if (!SQL_SUCCEEDED(rc)) ThrowDiagnostics(type, handle, rc, what);
}

// Decides which columns Fetch tries to turn into numbers. Other types stay text, so "007" in a
// character column keeps its zeros.
bool IsNumericType(SQLSMALLINT type) {
  switch (type) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
    case SQL_DECIMAL:
    case SQL_NUMERIC:
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The base is initialised first, so it reads sqlstate and message before the members take them by
// move.
DataError::DataError(std::string sqlstate, long native_code, std::string message)
    : RuntimeError(err::kDataProviderError, "[SQLSTATE " + sqlstate + "] [native " +
                                                std::to_string(native_code) + "] " + message),
      sqlstate_(std::move(sqlstate)),
      native_code_(native_code),
      message_(std::move(message)) {}

// ---- Connection

struct Connection::Handles {
  // Members are destroyed in reverse order, which frees statement, connection and environment
  // handles in the order that ODBC demands.
  EnvHandle env;
  DbcHandle dbc;
  bool connected = false;
  // One more at each disconnect: statements of an earlier session were freed with it.
  unsigned long session = 0;
  // A statement handle kept for the next statement, so that each one costs no allocation.
  StmtHandle spare;

  ~Handles() {
    // The spare must go before the disconnect, which frees the connection's statements itself; its
    // own destructor would otherwise free the handle a second time.
    spare.Reset();
    if (connected) SQLDisconnect(dbc.Get());
  }

  StmtHandle TakeStatement() {
    // Moving out leaves spare empty, so two running statements never share a handle.
    if (spare) return std::move(spare);
    SQLHANDLE stmt = SQL_NULL_HANDLE;
    Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc.Get(), &stmt), SQL_HANDLE_DBC, dbc.Get(),
          "SQLAllocHandle(STMT)");
    return StmtHandle(stmt);
  }

  // Runs the text once; the statement comes back with its result, or the error is raised.
  StmtHandle Run(std::string_view text, SQLSMALLINT& columns) {
    StmtHandle stmt = TakeStatement();
    const SQLRETURN rc =
        SQLExecDirect(stmt.Get(), Chars(text), static_cast<SQLINTEGER>(text.size()));
    // SQL_NO_DATA is no failure here: a searched UPDATE or DELETE that touches no row returns it.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
      ThrowDiagnostics(SQL_HANDLE_STMT, stmt.Get(), rc, "SQLExecDirect");
    }
    // A count of 0 tells the callers that the statement has no result set.
    Check(SQLNumResultCols(stmt.Get(), &columns), SQL_HANDLE_STMT, stmt.Get(), "SQLNumResultCols");
    return stmt;
  }

  // A statement without a result set goes back to be reused.
  void GiveBack(StmtHandle stmt) {
    // SQL_CLOSE ends any cursor but keeps the handle usable. If a spare is already there, this one
    // is freed when the parameter is destroyed.
    SQLFreeStmt(stmt.Get(), SQL_CLOSE);
    if (!spare) spare = std::move(stmt);
  }
};

std::shared_ptr<Connection> Connection::Create() { return std::make_shared<Connection>(Key{}); }

Connection::Connection(Key) : handles_(std::make_unique<Handles>()) {}

Connection::~Connection() = default;

void Connection::SetConnectionString(std::string text) { connection_string_ = std::move(text); }

const std::string& Connection::ConnectionString() const noexcept { return connection_string_; }

bool Connection::IsOpen() const noexcept { return handles_->connected; }

void Connection::Open() {
  if (IsOpen()) ThrowOpen();
  Handles& h = *handles_;
  // The environment and connection handles survive Close and a failed connect, so a later Open
  // reuses them.
  if (!h.env) {
    SQLHANDLE env = SQL_NULL_HANDLE;
    const SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    if (!SQL_SUCCEEDED(rc)) {
      throw DataError("HY001", 0, "the ODBC driver manager cannot allocate an environment");
    }
    h.env = EnvHandle(env);
    Check(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
          SQL_HANDLE_ENV, env, "SQLSetEnvAttr");
  }
  if (!h.dbc) {
    SQLHANDLE dbc = SQL_NULL_HANDLE;
    Check(SQLAllocHandle(SQL_HANDLE_DBC, h.env.Get(), &dbc), SQL_HANDLE_ENV, h.env.Get(),
          "SQLAllocHandle(DBC)");
    h.dbc = DbcHandle(dbc);
  }
  // The length is passed as a SQLSMALLINT, at most 32767; a longer text would be given a wrong
  // length by the cast.
  if (connection_string_.size() >
      static_cast<std::size_t>(std::numeric_limits<SQLSMALLINT>::max())) {
    throw DataError("HY090", 0, "the connection string is too long");
  }
  SQLSMALLINT out_length = 0;
  const SQLRETURN rc = SQLDriverConnect(h.dbc.Get(), nullptr, Chars(connection_string_),
                                        static_cast<SQLSMALLINT>(connection_string_.size()),
                                        nullptr, 0, &out_length, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) {
    // The string goes along as the secret, because a driver may quote it in its message.
    ThrowDiagnostics(SQL_HANDLE_DBC, h.dbc.Get(), rc, "SQLDriverConnect", connection_string_);
  }
  h.connected = true;
}

std::shared_ptr<Recordset> Connection::Execute(std::string_view command_text) {
  if (!IsOpen()) ThrowClosed();
  SQLSMALLINT columns = 0;
  StmtHandle stmt = handles_->Run(command_text, columns);
  auto result = Recordset::Create();
  // A statement without a result set yields a closed recordset, on which Eof, Fields and MoveNext
  // raise an error.
  if (columns == 0) {
    handles_->GiveBack(std::move(stmt));
    return result;
  }
  result->statement_ = std::make_unique<Recordset::Statement>(std::move(stmt), handles_->session);
  // The recordset shares ownership, so the connection outlives its statement even if the caller
  // drops every other reference.
  result->connection_ = shared_from_this();
  // Fetches the first row now, so Eof and Fields can answer straight away; if it throws, result's
  // destructor frees the statement.
  result->Fetch();
  return result;
}

void Connection::Close() {
  if (!IsOpen()) ThrowClosed();
  Handles& h = *handles_;
  // Freed ahead of SQLDisconnect, which would free it too and leave a stale handle for the next
  // TakeStatement.
  h.spare.Reset();
  const SQLRETURN rc = SQLDisconnect(h.dbc.Get());
  // If the disconnect fails, connected and session stay as they were, so open recordsets remain
  // usable.
  if (!SQL_SUCCEEDED(rc)) ThrowDiagnostics(SQL_HANDLE_DBC, h.dbc.Get(), rc, "SQLDisconnect");
  h.connected = false;
  ++h.session;
}

// ---- Field, Fields

Field::Field(std::string name, rt::Value value)
    : name_(std::move(name)), value_(std::move(value)) {}

Fields::Fields(std::vector<std::shared_ptr<Field>> fields) : fields_(std::move(fields)) {}

std::shared_ptr<Field> Fields::Item(std::string_view name) const {
  for (const auto& field : fields_) {
    const std::string& candidate = field->Name();
    // Equal sizes plus a matching prefix mean equality without regard to case: "NUMERO" finds
    // "numero". Of columns with the same name the first wins.
    if (candidate.size() == name.size() && StartsWithNoCase(candidate, name)) return field;
  }
  throw RuntimeError(err::kItemNotFound,
                     "Item cannot be found in the collection corresponding to the requested name "
                     "or ordinal: \"" +
                         std::string(name) + "\"");
}

// ---- Recordset

struct Recordset::Statement {
  struct Column {
    std::string name;
    bool numeric;
  };

  Statement(StmtHandle handle, unsigned long session_of)
      : stmt(std::move(handle)), session(session_of) {}

  StmtHandle stmt;
  // The connection's session number when the statement ran; Release and IsOpen compare it with the
  // current one.
  unsigned long session;
  std::vector<Column> columns;
};

std::shared_ptr<Recordset> Recordset::Create() { return std::make_shared<Recordset>(Key{}); }

Recordset::Recordset(Key) {}

Recordset::~Recordset() { Release(); }

void Recordset::Release() noexcept {
  // A statement of an earlier session went with its disconnect; otherwise it is freed here,
  // before the connection that it runs on can go.
  if (statement_ && connection_ && statement_->session != connection_->handles_->session) {
    statement_->stmt.Forget();
  }
  statement_.reset();
  connection_.reset();
  current_.reset();
  eof_ = true;
}

// Being connected is not enough: after a Close and a new Open the connection is up again, but the
// session number differs and this recordset stays closed.
bool Recordset::IsOpen() const noexcept {
  return statement_ && connection_ && connection_->handles_->connected &&
         statement_->session == connection_->handles_->session;
}

void Recordset::Open(std::string_view source,
                     const std::shared_ptr<Connection>& active_connection) {
  if (IsOpen()) ThrowOpen();
  if (!active_connection) {
    throw RuntimeError(err::kObjectNotSet, "Object variable not set: no active connection");
  }
  if (!active_connection->IsOpen()) ThrowClosed();
  Connection::Handles& h = *active_connection->handles_;
  SQLSMALLINT columns = 0;
  StmtHandle stmt = h.Run(source, columns);
  if (columns == 0) {
    // A statement without rows leaves the recordset closed.
    h.GiveBack(std::move(stmt));
    return;
  }
  // Reached only once the new statement has run and has columns; it clears what a recordset of an
  // ended session still holds.
  Release();
  statement_ = std::make_unique<Statement>(std::move(stmt), h.session);
  connection_ = active_connection;
  try {
    Fetch();
  } catch (...) {
    Release();  // a recordset whose first fetch failed is not open
    throw;
  }
}

void Recordset::Fetch() {
  SQLHANDLE stmt = statement_->stmt.Get();
  // Names and types are read with the first row and kept for the later ones.
  if (statement_->columns.empty()) {
    SQLSMALLINT count = 0;
    Check(SQLNumResultCols(stmt, &count), SQL_HANDLE_STMT, stmt, "SQLNumResultCols");
    statement_->columns.reserve(static_cast<std::size_t>(count));
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
      std::string name(256, '\0');
      SQLSMALLINT length = 0;
      SQLSMALLINT type = 0;
      SQLULEN size = 0;
      SQLSMALLINT digits = 0;
      SQLSMALLINT nullable = 0;
      SQLRETURN rc = SQLDescribeCol(stmt, i, reinterpret_cast<SQLCHAR*>(name.data()),
                                    static_cast<SQLSMALLINT>(name.size()), &length, &type, &size,
                                    &digits, &nullable);
      // A name that fills the 256 bytes was cut off, so it is read again: one of 300 bytes gets a
      // buffer of 301.
      if (SQL_SUCCEEDED(rc) && static_cast<std::size_t>(length) >= name.size()) {
        name.assign(static_cast<std::size_t>(length) + 1, '\0');
        rc = SQLDescribeCol(stmt, i, reinterpret_cast<SQLCHAR*>(name.data()),
                            static_cast<SQLSMALLINT>(name.size()), &length, &type, &size, &digits,
                            &nullable);
      }
      Check(rc, SQL_HANDLE_STMT, stmt, "SQLDescribeCol");
      name.resize(std::min(static_cast<std::size_t>(length), name.size() - 1));
      statement_->columns.push_back({std::move(name), IsNumericType(type)});
    }
  }

  const SQLRETURN rc = SQLFetch(stmt);
  // At the end the recordset stays open, so that Eof can return true instead of raising.
  if (rc == SQL_NO_DATA) {
    eof_ = true;
    current_.reset();
    return;
  }
  Check(rc, SQL_HANDLE_STMT, stmt, "SQLFetch");

  // Each row gets new Field objects, so a Fields or Field that a caller kept still shows its own
  // row after MoveNext.
  std::vector<std::shared_ptr<Field>> fields;
  fields.reserve(statement_->columns.size());
  SQLUSMALLINT number = 0;
  for (const auto& column : statement_->columns) {
    // ODBC numbers result columns from 1, and reading them in ascending order suits drivers that
    // allow no other order.
    ++number;
    std::string text;
    bool is_null = false;
    char buffer[256];
    // Collects a long value piece by piece. With 600 characters the buffer gives 255, 255 and 90,
    // while the indicator reports the 600, 345 and 90 still to come; 90 is below 256, so the loop
    // ends.
    for (;;) {
      SQLLEN indicator = 0;
      const SQLRETURN got = SQLGetData(stmt, number, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
      if (got == SQL_NO_DATA) break;
      Check(got, SQL_HANDLE_STMT, stmt, "SQLGetData");
      // A NULL leaves value default-constructed, which keeps it apart from an empty text.
      if (indicator == SQL_NULL_DATA) {
        is_null = true;
        break;
      }
      // On truncation the buffer is full but for its terminating zero; the rest follows.
      const bool more =
          got == SQL_SUCCESS_WITH_INFO &&
          (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof buffer));
      text.append(buffer, more ? sizeof buffer - 1 : static_cast<std::size_t>(indicator));
      if (!more) break;
    }
    rt::Value value;
    if (!is_null) {
      double number_value = 0;
      const char* end = text.data() + text.size();
      const auto parsed = std::from_chars(text.data(), end, number_value);
      // The number counts only if the whole text was used: "12.50" becomes 12.5, and anything
      // from_chars cannot fully read stays text. from_chars ignores the locale, so the decimal
      // point is always '.'.
      if (column.numeric && parsed.ec == std::errc() && parsed.ptr == end) {
        value = rt::Value(number_value);
      } else {
        value = rt::Value(std::move(text));
      }
    }
    fields.push_back(std::make_shared<Field>(column.name, std::move(value)));
  }
  current_ = std::make_shared<rt::Fields>(std::move(fields));
  // Set only after the whole row has been read, so an error on the way leaves the previous row and
  // eof_ untouched.
  eof_ = false;
}

bool Recordset::Eof() const {
  // A closed recordset raises an error rather than claiming to be at its end.
  if (!IsOpen()) ThrowClosed();
  return eof_;
}

std::shared_ptr<rt::Fields> Recordset::Fields() const {
  if (!IsOpen()) ThrowClosed();
  if (eof_) ThrowNoCurrentRecord();
  return current_;
}

void Recordset::MoveNext() {
  if (!IsOpen()) ThrowClosed();
  // Stepping off the last row is allowed and sets eof_; one more step raises the error.
  if (eof_) ThrowNoCurrentRecord();
  Fetch();
}

void Recordset::Close() {
  if (!IsOpen()) ThrowClosed();
  // Gives up the statement and this reference to the connection, which stays open for its other
  // holders; the recordset can be opened again.
  Release();
}

}  // namespace rt
