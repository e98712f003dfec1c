/*
 * Follows the running executable's link to its folder and steps from there to the data folder,
 * giving an empty string if either cannot be found.
 */
#include <filesystem>
#include <system_error>

#include "data_folder_internal.h"

#ifndef GALVORINE_DATA_FROM_PROGRAM
#define GALVORINE_DATA_FROM_PROGRAM "../share/galvorine"
#endif

std::string InstalledDataFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  // For example, /usr/bin/../share/galvorine becomes /usr/share/galvorine.
  const std::filesystem::path folder =
      (program.parent_path() / GALVORINE_DATA_FROM_PROGRAM).lexically_normal();
  if (!std::filesystem::is_directory(folder, error)) return {};
  return folder.string();
}
