#pragma once

// What a capture's output says of its web board, for the end-to-end tests.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ares::testing {

// The addresses the capture said its board serves on, in order. A Windows program's lines
// end in CR LF.
inline std::vector<std::string> ServedOn(const std::filesystem::path& output) {
    std::ifstream said(output);
    std::vector<std::string> urls;
    const std::string marker = "web board: serving on ";
    for (std::string line; std::getline(said, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t at = line.find(marker);
        if (at != std::string::npos) urls.push_back(line.substr(at + marker.size()));
    }
    return urls;
}

}  // namespace ares::testing
