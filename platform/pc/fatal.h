// The fatal error report: message, " in module GALVORINE at address ", a fixed
// location code of the failing operation; then (unless input or output is
// redirected) "Hit any key to return to system" and one key; back to text mode,
// exit code 1.
#pragma once
#include <string_view>

// Location codes of the operations that can fail, as printed after "at address ".
namespace FaultAddress {
inline constexpr std::string_view kOpenFile = "0A00:0010";
inline constexpr std::string_view kReadFile = "0A00:0020";
inline constexpr std::string_view kCopyBlock = "0B00:0010";
inline constexpr std::string_view kPasteBlock = "0B00:0020";
inline constexpr std::string_view kGraphicsMode = "0B00:0030";
inline constexpr std::string_view kDecodeModel = "0C00:0010";
}  // namespace FaultAddress

[[noreturn]] void FatalError(std::string_view message, std::string_view address);
