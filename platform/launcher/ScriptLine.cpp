#include "platform/launcher/ScriptLine.h"

#include <cctype>
#include <cstdlib>

namespace vyra::launcher {

std::optional<ScriptLine> ScriptLine::parse(std::string_view line, int number, std::string& error)
{
    error.clear();
    std::vector<std::string> words;
    std::string current;
    bool inWord = false;
    bool inQuotes = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (inQuotes) {
            if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
                current.push_back(line[++i]);
                continue;
            }
            if (c == '"') {
                inQuotes = false;
                continue;
            }
            current.push_back(c);
            continue;
        }
        if (c == '#')
            break;
        if (c == '"') {
            inQuotes = true;
            inWord = true;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (inWord) {
                words.push_back(std::move(current));
                current.clear();
                inWord = false;
            }
            continue;
        }
        current.push_back(c);
        inWord = true;
    }
    if (inQuotes) {
        error = "unterminated quote";
        return std::nullopt;
    }
    if (inWord)
        words.push_back(std::move(current));
    if (words.empty())
        return std::nullopt;

    ScriptLine result;
    result.number = number;
    result.command = std::move(words.front());
    result.arguments.assign(std::make_move_iterator(words.begin() + 1), std::make_move_iterator(words.end()));
    result.text = std::string(line);
    return result;
}

bool parseDuration(std::string_view text, double& seconds)
{
    if (text.empty())
        return false;
    std::string s(text);
    char* end = nullptr;
    double value = std::strtod(s.c_str(), &end);
    if (end == s.c_str() || value < 0)
        return false;
    std::string_view unit(end);
    if (unit.empty() || unit == "s")
        seconds = value;
    else if (unit == "ms")
        seconds = value / 1000;
    else if (unit == "m" || unit == "min")
        seconds = value * 60;
    else
        return false;
    return true;
}

}
