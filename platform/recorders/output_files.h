// Checks shared by everything that writes a file the user named.
#pragma once
#include <string>
#include <string_view>

// 'text', for naming a file in a message, made printable (PrintableText): a
// name's control bytes never reach the terminal raw.
std::string Quoted(std::string_view text);
// The folder a path names its file in ("." for a bare name).
std::string FolderOf(std::string_view path);
// Only a regular file may be replaced: never a folder, a device or a pipe. False
// with a sentence for the user in error.
bool CheckReplaceable(const std::string& path, std::string& error);
// Whether a file's name ends in `ending` (given in lower case), in any case.
bool EndsWithIgnoringCase(std::string_view name, std::string_view ending);
// Bytes in the file at path; 0 if it cannot be read.
long long FileBytes(const std::string& path);
