// The tests' rule for text an administrator may paste into cmd: every character cmd treats
// specially outside double quotes (& | < > ^) must stand inside a pair of them.
#pragma once

#include <string>

namespace harvane_check {

// "" when `text` is safe; otherwise the text from the first unquoted special character on.
inline std::string Unquoted_Cmd_Hazard(const std::string& text) {
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == '&' || c == '|' || c == '<' || c == '>' || c == '^')) return text.substr(i);
  }
  return quoted ? "an unclosed quote" : "";
}

}  // namespace harvane_check
