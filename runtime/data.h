#pragma once

// Data objects over the ODBC driver manager: one connection, statements run as text on it,
// and a forward-only, read-only recordset for queries. No ODBC type shows in this header.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/error.h"
#include "runtime/value.h"

namespace rt {

// A failure reported by the driver manager or the driver, with its own diagnostics.
class DataError : public RuntimeError {
 public:
  DataError(std::string sqlstate, long native_code, std::string message);

  const std::string& SqlState() const noexcept { return sqlstate_; }
  long NativeCode() const noexcept { return native_code_; }
  const std::string& Message() const noexcept { return message_; }

 private:
  std::string sqlstate_;
  long native_code_;
  std::string message_;
};

class Recordset;

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // A new connection, not open.
  static std::shared_ptr<Connection> Create();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void SetConnectionString(std::string text);
  const std::string& ConnectionString() const noexcept;

  // Connects with the ConnectionString; throws DataError with the driver's words.
  void Open();
  // Runs a statement as given; the result, if any, is an open forward-only recordset.
  // On a connection that is not open it raises "object is closed".
  std::shared_ptr<Recordset> Execute(std::string_view command_text);
  void Close();
  bool IsOpen() const noexcept;

  struct Handles;  // the ODBC handles, for the recordset

 private:
  struct Key {
    explicit Key() = default;
  };

 public:
  explicit Connection(Key);  // only through Create

 private:
  friend class Recordset;
  std::string connection_string_;
  std::unique_ptr<Handles> handles_;
};

class Field {
 public:
  Field(std::string name, rt::Value value);
  const std::string& Name() const noexcept { return name_; }
  const rt::Value& Value() const noexcept { return value_; }

 private:
  std::string name_;
  rt::Value value_;
};

// The fields of the current row.
class Fields {
 public:
  explicit Fields(std::vector<std::shared_ptr<Field>> fields);
  // By column name, without regard to letter case; an unknown name raises "item not found".
  std::shared_ptr<Field> Item(std::string_view name) const;
  std::size_t Count() const noexcept { return fields_.size(); }

 private:
  std::vector<std::shared_ptr<Field>> fields_;
};

class Recordset {
 public:
  // A new recordset, not open.
  static std::shared_ptr<Recordset> Create();
  ~Recordset();
  Recordset(const Recordset&) = delete;
  Recordset& operator=(const Recordset&) = delete;

  // Runs the query on an open connection and stands on its first row (or at the end).
  void Open(std::string_view source, const std::shared_ptr<Connection>& active_connection);
  // True when no current row is left. (EOF is a macro of the C library, hence the spelling.)
  bool Eof() const;
  std::shared_ptr<rt::Fields> Fields() const;
  void MoveNext();
  void Close();
  bool IsOpen() const noexcept;

  struct Statement;

 private:
  struct Key {
    explicit Key() = default;
  };

 public:
  explicit Recordset(Key);  // only through Create

 private:
  friend class Connection;
  void Fetch();
  void Release() noexcept;
  std::unique_ptr<Statement> statement_;
  std::shared_ptr<Connection> connection_;
  std::shared_ptr<rt::Fields> current_;
  bool eof_ = true;
};

}  // namespace rt
