#pragma once

// The turn store: the next-number rule, the statement texts and the turn statement.

#include <cstdint>
#include <string>
#include <string_view>

namespace screens {

inline constexpr std::string_view kLastNumberQuery =
    "SELECT numero from turnos WHERE id=(SELECT MAX(id) as ultimoid FROM turnos)";
inline constexpr std::string_view kStatementHead = "INSERT INTO turnos VALUES (NULL,'";

inline constexpr std::string_view kTailLocal = "',NOW(),'Local','Torvel');";
inline constexpr std::string_view kTailFacebook = "',NOW(),'Facebook','Torvel');";
inline constexpr std::string_view kTailInstagram = "',NOW(),'Instagram','Torvel');";
inline constexpr std::string_view kTailInternet = "',NOW(),'Internet','Torvel');";
inline constexpr std::string_view kTailRadio = "',NOW(),'Radio','Torvel');";
inline constexpr std::string_view kTailRecomendacion = "',NOW(),'Recomendacion','Torvel');";

// 99 becomes 1, and so does 32767, whose +1 would leave 16 bits; any other value goes up by one.
void ApplyNextNumber(std::int16_t& numero);

// The number's decimal text: digits, a hyphen-minus ahead when negative, nothing else.
std::string DecimalText(std::int16_t numero);

// The statement head, the number's decimal text and the channel tail.
std::string TurnStatement(std::int16_t numero, std::string_view channel_tail);

// Runs the turn statement on the one connection that conexion holds.
void RunTurnStatement(std::int16_t numero, std::string_view channel_tail);

}  // namespace screens
