// Reading a host string record into a standard string, for tests and tools. The plug-in
// itself never needs one, and keeping this out of it keeps the C++ library out of the DLL.
#pragma once

#include <string>

#include "host/host_string.h"

// A copy on the caller's heap.
std::string Host_String_Value(const HostString& text);
