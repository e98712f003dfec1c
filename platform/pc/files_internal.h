// Inside the file operations.
#pragma once
#include <string_view>

// The message DOS gave for an open of path that the system refused with errno error.
std::string_view OpenFailureMessage(int error, std::string_view path);
