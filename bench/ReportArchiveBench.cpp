// Packing a report's submission folder: 2,000 text files of 1 to 64 KiB in two folders and ten 1 MiB binary
// files (about 80 MB), by the collector's archiver and by `tar czf` of the same tree. Each reports the
// archive's size ("bytes"); the tree is made once, in a temporary folder, and removed at the end.
#include "feedback/core/attachments/PLXAttachmentCollector.h"
#include "platform/foundation/FileUtilities.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// Compares two ways of packing one directory tree, by wall time and by archive size. Tree writes
// its files from a fixed seed, so their contents repeat from run to run, and tree() builds it on
// the first call, which both benchmarks make before their timing loop. Archives go to folders
// beside the packed one, so a run never packs its own output.
class Tree {
public:
    Tree()
    {
        m_base = fs::temp_directory_path() / ("report-archive-bench-" + std::to_string(::getpid()));
        fs::path folder = m_base / "2026-12-27-03000000";
        std::mt19937 random(2026);
        static const char* words[] = { "watch", "pairing", "sync", "error", "retry", "domain", "0x1f3a", "queue",
            "timeout", "completed", "session", "upload", "[main]", "level=3", "bytes", "state" };
        for (int i = 0; i < 2000; ++i) {
            // Gives 1024 to 65535 bytes, as the remainder is at most 64511.
            size_t size = 1024 + random() % (63 * 1024);
            std::string text;
            text.reserve(size + 64);
            while (text.size() < size) {
                text += "2026-12-27 03:" + std::to_string(random() % 60) + ":" + std::to_string(random() % 60) + " ";
                for (int w = 0; w < 8; ++w)
                    text += std::string(words[random() % 16]) + " ";
                text += std::to_string(random()) + "\n";
            }
            text.resize(size);
            write(folder / (i % 2 ? "logs" : "reports") / ("file" + std::to_string(i) + ".log"), text);
        }
        for (int i = 0; i < 10; ++i) {
            // Random bytes hardly compress, so these ten files keep either archive at about 10 MiB
            // or more.
            std::string binary(1024 * 1024, '\0');
            for (auto& c : binary)
                c = static_cast<char>(random());
            write(folder / ("blob" + std::to_string(i) + ".bin"), binary);
        }
        m_folder = folder;
    }
    ~Tree()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the process.
        std::error_code ignored;
        fs::remove_all(m_base, ignored);
    }
    const fs::path& folder() const { return m_folder; }
    fs::path output(const char* name) const { return m_base / name; }

private:
    static void write(const fs::path& path, const std::string& bytes)
    {
        // A failed write ends the process, so nothing is timed on a partial tree.
        if (!vyra::FileUtilities::writeFileAtomically(path, bytes))
            std::abort();
    }
    fs::path m_base;
    fs::path m_folder;
};

Tree& tree()
{
    static Tree tree;
    return tree;
}

void BM_PLXArchive(benchmark::State& state)
{
    fs::path out = tree().output("plx");
    fs::path archive;
    for (auto _ : state) {
        auto made = PLXAttachmentCollector::copyPathToDestinationDirZippedFilerToken(
            tree().folder(), out, true, vyra::Dictionary { { "feedback_id", 1 } });
        if (!made) {
            state.SkipWithError(made.error().description().c_str());
            return;
        }
        archive = *made;
    }
    // Has to come before the folder is removed; archive holds the last iteration's path.
    state.counters["bytes"] = static_cast<double>(fs::file_size(archive));
    fs::remove_all(out);
}

void BM_TarCzf(benchmark::State& state)
{
    fs::path out = tree().output("tar");
    fs::create_directories(out);
    fs::path archive = out / "tree.tar.gz";
    // With -C the entries start at the folder's own name instead of the full temporary path.
    std::string command = "tar czf '" + archive.string() + "' -C '" + tree().folder().parent_path().string() + "' '"
        + tree().folder().filename().string() + "'";
    for (auto _ : state) {
        int status = std::system(command.c_str());
        // Covers a shell that could not be started, one ended by a signal, and a non-zero exit,
        // such as 127 when tar is not found.
        if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("tar failed");
            return;
        }
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(archive));
    fs::remove_all(out);
}

}

BENCHMARK(BM_PLXArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
// tar works in a child process, whose CPU time does not count towards this one's, so only wall
// time compares the two.
BENCHMARK(BM_TarCzf)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
