#include "screens/turns.h"

#include "connection/Module1.h"

namespace screens {

void ApplyNextNumber(std::int16_t& numero) {
  // From 32767 the kiosk rejoins the 1..99 cycle rather than stopping on every start.
  if (numero == 99 || numero == INT16_MAX) {
    numero = 1;
  } else {
    numero = static_cast<std::int16_t>(numero + 1);
  }
}

std::string DecimalText(std::int16_t numero) { return std::to_string(numero); }

std::string TurnStatement(std::int16_t numero, std::string_view channel_tail) {
  std::string sql(kStatementHead);
  sql += DecimalText(numero);
  sql += channel_tail;
  return sql;
}

void RunTurnStatement(std::int16_t numero, std::string_view channel_tail) {
  const std::string sql = TurnStatement(numero, channel_tail);
  auto db = connection::conexion->db();
  if (!db) throw rt::RuntimeError(rt::err::kObjectNotSet, "Object variable not set: no connection");
  db->Execute(sql);  // the recordset is released unread
}

}  // namespace screens
