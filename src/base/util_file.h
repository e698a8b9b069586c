// Reading text lines and zero-terminated strings from files, and asking the
// directory whether a file or directory exists (paths in DOS form).
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/dos_path.h"

namespace ktal {

// Reads up to the next line feed. Carriage returns are dropped; Ctrl-Z (1Ah)
// or the end of the file ends the line; at most size - 1 characters are
// stored (always terminated) and the rest of a longer line is read and
// dropped. Returns the number stored, or -1 when the file ended before any
// character.
int ReadLine(char* buffer, int size, std::FILE* file);

// Reads up to and including a zero byte, storing at most size - 1 characters
// (always terminated). Returns 1 when the file ended first, else 0.
int ReadZString(char* buffer, int size, std::FILE* file);

// Reads the whole file at `dos_path` into *text, byte for byte. False when
// it cannot be opened or read (*text is then empty).
bool ReadWholeFile(const DosDrives& drives, std::string_view dos_path, std::string* text);

// Writes `bytes` as the whole new content of the file at `dos_path`: into a
// work file beside it (its name with ".$$$" added), made durable, then put
// in its place with one atomic replacing rename. The old file (if any) stays
// whole until then. False when any step fails; the work file is removed and
// errno tells why (ENOSPC for a full disk).
bool WriteWholeFile(const DosDrives& drives, std::string_view dos_path, std::string_view bytes);

// A directory search for a normal file of that name succeeds.
bool FileExists(const DosDrives& drives, std::string_view dos_path);
// True for a bare drive ("C:"); otherwise, ignoring one trailing backslash and
// refusing names with `?` or `*`, true when the directory holds an entry of
// that name with the directory attribute.
bool DirExists(const DosDrives& drives, std::string_view dos_path);

}  // namespace ktal
