#include "host_string_value.h"

std::string Host_String_Value(const HostString& text) {
  const char* chars = Host_String_Chars(text);
  return chars ? std::string(chars, text.length) : std::string();
}
