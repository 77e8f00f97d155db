// The main of a fuzz target outside the fuzz preset: runs every input file it is given (folders are read whole,
// in name order) through the target once, each copy ending right before an inaccessible page so that a read past
// the input faults even without a sanitizer. `--write-seeds DIR` writes the target's seeds instead.
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "platform/foundation/tests/GuardedBytes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

int writeSeeds(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    int number = 0;
    for (const auto& seed : vyra::fuzz::seeds()) {
        char name[32];
        std::snprintf(name, sizeof name, "seed-%03d", number++);
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(seed.data(), static_cast<std::streamsize>(seed.size()));
        if (!out) {
            std::cerr << "cannot write " << (folder / name) << "\n";
            return 1;
        }
    }
    std::cout << number << " seeds written to " << folder << "\n";
    return 0;
}

bool replay(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    vyra::testing::GuardedBytes input(bytes);
    if (!input.data())
        return false;
    LLVMFuzzerTestOneInput(input.data(), input.size());
    return true;
}

}

int main(int argc, char** argv)
{
    if (argc == 3 && std::string_view(argv[1]) == "--write-seeds")
        return writeSeeds(argv[2]);
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        fs::path path = argv[i];
        std::error_code ec;
        std::vector<fs::path> files;
        if (fs::is_directory(path, ec)) {
            for (auto& entry : fs::recursive_directory_iterator(path, ec)) {
                if (entry.is_regular_file(ec))
                    files.push_back(entry.path());
            }
            std::sort(files.begin(), files.end());
        } else if (fs::is_regular_file(path, ec)) {
            files.push_back(path);
        } else {
            std::cerr << "no input at " << path << "\n";
            return 1;
        }
        for (auto& file : files) {
            if (!replay(file)) {
                std::cerr << "cannot read " << file << "\n";
                return 1;
            }
            ++replayed;
        }
    }
    std::cout << replayed << " inputs replayed\n";
    return 0;
}
