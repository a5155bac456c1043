// The few Win32 calls the plug-in makes. On Windows this is <windows.h>; the Linux twin
// gets small stand-ins with the same names and meanings (win32_linux.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
using BOOL = int;
using DWORD = std::uint32_t;
using HMODULE = void*;
using HINSTANCE = void*;
using HWND = void*;
using LPVOID = void*;
using UINT = unsigned int;
using FARPROC = void (*)();
#define WINAPI
#define TRUE 1
#define FALSE 0
#define MB_ICONWARNING 0x30u
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3
#define FILE_ATTRIBUTE_READONLY 0x1u
#define FILE_ATTRIBUTE_HIDDEN 0x2u
#define FILE_ATTRIBUTE_SYSTEM 0x4u
#define FILE_ATTRIBUTE_DIRECTORY 0x10u
#define FILE_ATTRIBUTE_ARCHIVE 0x20u
#define FILE_ATTRIBUTE_NORMAL 0x80u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

// File attributes are kept as Wine keeps them on Linux: a file is read-only when no one may
// write it; hidden and system live in the extended attribute user.DOSATTRIB, as the text
// "0x2" (hidden), "0x4" (system) or "0x6". Paths may use backslashes.

// Backslashes become '/'. An existing target is overwritten unless fail_if_exists (80), but
// not one that is read-only, nor one that is hidden or system when the source lacks that mark
// (5: Windows creates the copy with the source's attributes, and will not recreate a hidden or
// system file without them). The copy takes the source's attributes. Nonzero on success, else
// the Windows error code is left for GetLastError.
BOOL CopyFileA(const char* source, const char* target, BOOL fail_if_exists);
// A folder has FILE_ATTRIBUTE_DIRECTORY, any other file FILE_ATTRIBUTE_ARCHIVE, plus the above.
DWORD GetFileAttributesA(const char* path);
// Read-only set takes every write permission away; cleared, it gives the owner's back.
BOOL SetFileAttributesA(const char* path, DWORD attributes);
DWORD GetLastError();
FARPROC GetProcAddress(HMODULE module, const char* name);
// Writes "[MessageBox 0x<style>] <caption>: <text>" on standard error and returns IDOK.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT style);
BOOL DisableThreadLibraryCalls(HMODULE module);
#endif

// Deletes a file as msvcrt's remove does: a read-only file and a folder stay, and the answer
// is -1 with errno EACCES (Linux's remove would delete both).
int Delete_File(const char* path);
// Clears the read-only, hidden and system attributes of a file the plug-in copied, keeping the
// others: a copy takes its source's attributes, and a later copy of a version without them
// cannot replace it (5), nor Delete_File delete a read-only one. Folders and missing files are
// left alone.
void Clear_Attributes_That_Block_Copies(const char* path);

// The local time now, from the C runtime's time and localtime. The twin, and only the twin,
// answers the time written in kFixedLocalTimeVariable instead when it is set, so that tests
// can hold the game log's names and stamps to exact values.
std::tm Local_Time_Now();
#ifndef _WIN32
// "YYYY-MM-DD HH:MM:SS", the local time the twin then answers.
constexpr char kFixedLocalTimeVariable[] = "HARVANE_TWIN_LOCAL_TIME";
#endif

// The plug-in's exported entry points: listed in the .def file on Windows, default
// visibility in the Linux twin (everything else there is hidden).
#ifdef _WIN32
#define PLUGIN_EXPORT
#else
#define PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

// True when every byte of [address, address + length) can be read without a fault.
bool Is_Readable_Memory(const void* address, std::size_t length);
