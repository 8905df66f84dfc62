// The analytics outboxes a run leaves in its data folder, read back as one text a call:
// "call name parameters" (events) or "call status name" (progression).
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace bh::test {

inline std::vector<std::string> OutboxCalls(const std::filesystem::path& dataDir, const std::string& file) {
    std::vector<std::string> lines;
    std::ifstream in(dataDir / "sdk" / file);
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        const nlohmann::json j = nlohmann::json::parse(line);
        std::string text = j.value("call", "");
        for (const char* member : {"status", "name", "parameters"})
            if (j.contains(member)) text += " " + j[member].get<std::string>();
        lines.push_back(text);
    }
    return lines;
}

}  // namespace bh::test
