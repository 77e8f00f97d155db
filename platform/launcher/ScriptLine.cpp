/*
 * Splits one script line into a command word and its arguments, and turns the text of a time span
 * into seconds. The two functions share no state: each works in one pass over its input and
 * answers failure through its return value, the line splitter with a message besides.
 */
#include "platform/launcher/ScriptLine.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace vyra::launcher {

std::optional<ScriptLine> ScriptLine::parse(std::string_view line, int number, std::string& error)
{
    // Cleared first, so that a null answer with an empty error means a blank or comment line.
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
        // This holds in the middle of a word too: a#b gives a.
        if (c == '#')
            break;
        if (c == '"') {
            inQuotes = true;
            // An opening quote alone starts a word, so "" becomes an empty argument, and ab"c d"
            // is the one word abc d.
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
    // strtod needs a terminated string, which a string_view does not promise.
    std::string s(text);
    char* end = nullptr;
    double value = std::strtod(s.c_str(), &end);
    if (end == s.c_str())
        return false;
    // The unit is all that follows the number: "250ms" gives 250 / 1000 = 0.25, while "5 s" fails
    // on the space.
    std::string_view unit(end);
    double scale;
    if (unit.empty() || unit == "s")
        scale = 1;
    else if (unit == "ms")
        scale = 1.0 / 1000;
    else if (unit == "m" || unit == "min")
        scale = 60;
    else
        return false;
    // "inf", "nan" and spans that overflow once scaled ("1e308m") are no time a script can wait.
    double scaled = value * scale;
    if (!std::isfinite(scaled) || scaled < 0)
        return false;
    seconds = scaled;
    return true;
}

}
