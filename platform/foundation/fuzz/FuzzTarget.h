#pragma once

// What every fuzz target provides: one per decoder of outside input, <Name>Fuzz.cpp in a fuzz/ folder beside the
// code it exercises (declared with vyra_add_fuzz_target), its inputs in corpus/<Name>/ and reproducers/<Name>/ there.
//
//     extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { ...; return 0; }
//     std::vector<std::string> vyra::fuzz::seeds() { return { ...inputs made by the project's own writers... }; }
//
// Built with the `fuzz` preset a target is a libFuzzer program (`./fuzz TARGET [SECONDS]`); in every other build
// it replays its committed corpus and reproducers as a test, and `<Name>Fuzz --write-seeds DIR` writes its seeds.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace vyra::fuzz {

std::vector<std::string> seeds();

// A property the decoder must keep whatever the input; a broken one is a finding (the process aborts).
[[noreturn]] inline void fail(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "fuzz property broken: %s (%s:%d)\n", condition, file, line);
    std::abort();
}

inline std::string_view textOf(const uint8_t* data, size_t size)
{
    return { reinterpret_cast<const char*>(data), size };
}

// The parts of an input separated by `separator` lines, so one input can hold several files or fields.
inline std::vector<std::string_view> parts(std::string_view input, std::string_view separator = "\n--\n")
{
    std::vector<std::string_view> result;
    for (;;) {
        size_t at = input.find(separator);
        if (at == std::string_view::npos) {
            result.push_back(input);
            return result;
        }
        result.push_back(input.substr(0, at));
        input.remove_prefix(at + separator.size());
    }
}

inline std::string joined(const std::vector<std::string>& pieces, std::string_view separator = "\n--\n")
{
    std::string result;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i)
            result += separator;
        result += pieces[i];
    }
    return result;
}

// A plain write, without the atomic form's fsync: an input's files are thrown away, and fsync would cost most of
// the time of each run.
inline bool writeFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bool(out);
}

// A file's bytes; empty when it cannot be read.
inline std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string bytesText(std::span<const uint8_t> bytes)
{
    return { reinterpret_cast<const char*>(bytes.data()), bytes.size() };
}

}

#define VYRA_FUZZ_CHECK(condition)                                                                                     \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::vyra::fuzz::fail(#condition, __FILE__, __LINE__);                                                        \
    } while (0)
