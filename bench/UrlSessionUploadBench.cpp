// Uploading a 50 MiB report archive over HTTPS to the local test server: by URL loading (an upload task from
// the file, as the feedback app sends its reports) and by the `curl` command line sending the same bytes to
// the same server (its TLS, HTTP/1.1, no "Expect: 100-continue"). Each run is timed from the start of the load
// to its answer; after the runs the medians are printed as a ratio.
#include "platform/foundation/FileUtilities.h"
#include "platform/net/UrlSession.h"
#include "platform/net/testing/HttpsTestServer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using vyra::testing::HttpsTestServer;

namespace {

// Equals 52,428,800, a multiple of 8, so the 8-byte fill below leaves no zero tail. The server's
// check and the throughput figures use the same constant.
constexpr size_t kArchiveBytes = size_t(50) << 20;

// Keyed "UrlSession" and "curl", one entry per timed upload; main() reads it once the runs are
// over.
std::map<std::string, std::vector<double>> g_seconds;

// The server, the archive (random bytes: a gzip archive does not compress further) and the authority's
// certificate for the command line, made once in a temporary folder and removed at the end.
class Fixture {
public:
    Fixture()
    {
        // The process id keeps two benchmarks running at once out of each other's folder.
        m_base = fs::temp_directory_path() / ("urlsession-upload-bench-" + std::to_string(::getpid()));
        std::string bytes(kArchiveBytes, '\0');
        // The fixed seed gives the same archive on every run, so runs can be compared.
        std::mt19937_64 random(2026);
        for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
            auto word = random();
            std::memcpy(bytes.data() + i, &word, 8);
        }
        write(archive(), bytes);
        write(authority(), m_server.certificatePem());
        // Only a body of the full length earns the 201 that the URL loading run checks for; the
        // 400 otherwise makes curl exit with an error because of --fail. A truncated upload thus
        // cannot pass as a fast one.
        m_server.on("POST", "/upload", [](auto& request) {
            return HttpsTestServer::Reply { request.body.size() == kArchiveBytes ? 201 : 400, "text/plain", "" };
        });
    }
    ~Fixture()
    {
        // The error_code overload reports failure without throwing, which matters in a destructor.
        std::error_code ignored;
        fs::remove_all(m_base, ignored);
    }
    HttpsTestServer& server() { return m_server; }
    fs::path archive() const { return m_base / "report.tar.gz"; }
    fs::path authority() const { return m_base / "authority.pem"; }

private:
    static void write(const fs::path& path, const std::string& bytes)
    {
        if (!vyra::FileUtilities::writeFileAtomically(path, bytes))
            std::abort();
    }
    fs::path m_base;
    HttpsTestServer m_server;
};

// Built on the first call, which each benchmark makes before its timing loop, so generating and
// writing 50 MiB is not in any sample.
Fixture& fixture()
{
    static Fixture fixture;
    return fixture;
}

// Turns the session's completion callback into a blocking call. An empty m_status means that no
// completion has arrived since the last wait(), so it serves one upload at a time.
class Waiter : public vyra::UrlSessionDelegate {
public:
    void urlSessionTaskDidCompleteWithError(
        vyra::UrlSession&, const vyra::UrlSessionTaskPtr& task, const std::optional<vyra::Error>& error) override
    {
        std::lock_guard lock(m_mutex);
        auto response = task->response();
        // -1 stands for a load that failed, 0 for one that ended without a response; the caller
        // accepts neither as 201.
        m_status = error ? -1 : response ? response->statusCode : 0;
        m_done.notify_all();
    }
    long wait()
    {
        std::unique_lock lock(m_mutex);
        // The predicate covers a completion that arrives before the wait begins, as well as
        // spurious wakeups.
        m_done.wait(lock, [&] { return m_status.has_value(); });
        long status = *m_status;
        // Without this reset the next wait() would return the old status at once, before its own
        // upload was done.
        m_status.reset();
        return status;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::optional<long> m_status;
};

void BM_UrlSessionUpload(benchmark::State& state)
{
    auto& f = fixture();
    auto waiter = std::make_shared<Waiter>();
    // Made anew for each repetition, since the function runs once per repetition, and before the
    // clock starts.
    auto session = vyra::UrlSession::sessionWithConfiguration(
        vyra::UrlSessionConfiguration::defaultSessionConfiguration(), waiter);
    vyra::UrlRequest request(f.server().url("/upload"));
    request.setHttpMethod("POST");
    request.setValueForHttpHeaderField("application/gzip", "Content-Type");
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        session->uploadTaskWithRequestFromFile(request, f.archive())->resume();
        long status = waiter->wait();
        // The sample ends here, so clearing the server's requests stays out of the printed ratio,
        // though the framework's own real time includes it.
        g_seconds["UrlSession"].push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        f.server().clearRequests();
        if (status != 201) {
            state.SkipWithError("the upload failed");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kArchiveBytes));
}

void BM_CurlCommandUpload(benchmark::State& state)
{
    auto& f = fixture();
    // The quotes protect the paths from the shell. An "Expect:" header with no value makes curl
    // leave that header out, and --data-binary sends the file unaltered.
    std::string command = "curl --silent --show-error --fail --http1.1 --cacert '" + f.authority().string()
        + "' -H 'Content-Type: application/gzip' -H 'Expect:' --data-binary '@" + f.archive().string()
        + "' -o /dev/null '" + f.server().url("/upload") + "'";
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // Runs through the shell, so the sample includes starting the shell and curl, not the
        // transfer alone.
        int status = std::system(command.c_str());
        g_seconds["curl"].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        f.server().clearRequests();
        // Three separate failures: no child could be made, the child was ended by a signal, or it
        // exited with an error (127 when the shell finds no curl).
        if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kArchiveBytes));
}

// Takes a copy so that sorting leaves the caller's order alone. Eleven values give the sixth,
// index 5; an even count gives the mean of the middle two.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}

// One iteration in each of eleven repetitions gives eleven samples. Real time is used because this
// thread mostly waits, and its CPU time would miss the transfer.
BENCHMARK(BM_UrlSessionUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(11);
BENCHMARK(BM_CurlCommandUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(11);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A benchmark left out by a filter has no samples; its median is then 0 and the ratio is not
    // printed, which also avoids dividing by zero.
    double ours = median(g_seconds["UrlSession"]);
    double theirs = median(g_seconds["curl"]);
    if (ours > 0 && theirs > 0)
        std::printf("50 MiB upload, median of %zu runs each: URL loading %.1f ms, curl %.1f ms: %.2f x curl\n",
            std::min(g_seconds["UrlSession"].size(), g_seconds["curl"].size()), ours * 1000, theirs * 1000,
            ours / theirs);
    return 0;
}
