#pragma once

#include <optional>
#include <string>

namespace vyra {

// An absolute URL taken apart (through libcurl's URL parser). Scheme and host are lower case.
struct Url {
    std::string scheme;
    std::string host;
    // The explicit port, or the scheme's default.
    int port = 0;
    std::string path;
    std::string query;
    // The whole URL in its normalised form.
    std::string absoluteString;

    // None when `text` is not an absolute URL with a scheme and a host (file URLs have none).
    static std::optional<Url> parse(const std::string& text);
    // `reference` resolved against `base` (a relative reference, or an absolute URL that wins).
    static std::optional<Url> resolve(const std::string& reference, const std::string& base);

    bool isHttps() const { return scheme == "https"; }
    friend bool operator==(const Url& a, const Url& b) { return a.absoluteString == b.absoluteString; }
};

}
