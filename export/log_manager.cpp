#include "export/log_manager.h"

#include <cstdio>
#include <fstream>

namespace pendrel {

std::string LogLineBytes(std::u16string_view line) {
    std::string bytes;
    bytes.reserve(line.size() + 2);
    for (char16_t c : line) {
        if (c <= 0xFF) {
            bytes.push_back(static_cast<char>(c));
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
            bytes += escape;
        }
    }
    bytes += "\r\n";
    return bytes;
}

void CLogManager::LogLine(std::u16string_view line) const {
    std::ofstream out(path_, std::ios::binary | std::ios::app);
    if (!out) return;  // a log that cannot be opened loses the line
    out << LogLineBytes(line);
}

void CLogManager::Log(std::u16string_view objectName, std::u16string_view message) const {
    std::u16string line(objectName);
    line += u":  ";
    line += message;
    LogLine(line);
}

}  // namespace pendrel
