// A server folder as the administrator writes it on the command line, turned into the form
// the runtime's file calls accept. The report keeps showing it as written.
#pragma once

#include <string>

namespace harvane_check {

enum class PathStyle { Windows, Posix };

#ifdef _WIN32
constexpr PathStyle kPlatformPathStyle = PathStyle::Windows;
#else
constexpr PathStyle kPlatformPathStyle = PathStyle::Posix;
#endif

// Windows: '\' and '/' both separate, and each run of them becomes one '\'; trailing ones go
// except a root's (C:\, \, \\host\share\); a bare drive (C:) means that drive's current
// folder and becomes C:.; "." parts go and "name\.." parts cancel without looking at the
// disk, as Windows resolves them; \\?\ and \\.\ paths are left alone.
// Posix: each run of '/' becomes one and trailing ones go, except the root "/"; ".." is
// left to the file system, since through a symbolic link it need not be the lexical parent.
std::string Folder_For_Access(const std::string& written, PathStyle style = kPlatformPathStyle);

}  // namespace harvane_check
