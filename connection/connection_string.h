#pragma once

#include <string>
#include <string_view>

namespace connection {

// "DSN=kelvaro;UID=brivalto;PWD=" + password + ";DATABASE=kelvaro;OPTION=18475". A password
// that holds ';', '{', '}' or blanks at either end is braced, each '}' doubled, so that no
// password can add or change an attribute.
std::string BuildConnectionString(std::string_view password);

}  // namespace connection
