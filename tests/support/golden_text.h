// A golden sheet: a committed text file a test's output must match line for line,
// written so that a reviewer can read a change in its diff. With
// GALVORINE_UPDATE_GOLDEN set the test writes the sheet instead of comparing, for a
// change that is meant to alter it (say so, and why, in the commit message).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> GoldenLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// `sheet` is the file's path from the source tree's root.
inline void ExpectGoldenSheet(const std::string& sheet, const std::string& text) {
  const std::filesystem::path path = std::filesystem::path(GALVORINE_SOURCE_DIR) / sheet;
  if (const char* update = std::getenv("GALVORINE_UPDATE_GOLDEN"); update && *update) {
    std::ofstream(path, std::ios::binary) << text;
    std::printf("wrote %s\n", path.c_str());
    return;
  }
  std::ifstream file(path, std::ios::binary);
  ASSERT_TRUE(file) << "no sheet at " << path << "; write it with GALVORINE_UPDATE_GOLDEN=1";
  std::ostringstream committed;
  committed << file.rdbuf();
  const std::vector<std::string> want = GoldenLines(committed.str()), got = GoldenLines(text);
  // The first line that differs, with the lines before it that name what it belongs to.
  constexpr std::size_t kContext = 8;
  for (std::size_t k = 0; k < std::max(want.size(), got.size()); ++k) {
    const std::string wanted = k < want.size() ? want[k] : "(end of the sheet)";
    const std::string now = k < got.size() ? got[k] : "(nothing)";
    if (wanted == now) continue;
    std::string before;
    for (std::size_t j = k > kContext ? k - kContext : 0; j < k; ++j)
      before += "  " + want[j] + "\n";
    ADD_FAILURE() << sheet << " line " << k + 1 << " differs, after\n"
                  << before << "the sheet has\n  " << wanted << "\nnow it is\n  " << now;
    return;
  }
}
