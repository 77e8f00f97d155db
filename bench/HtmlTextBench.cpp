// The text of an HTML document as the pages, notes and licences show it: a release-notes page, a document of
// many empty script elements and one of bare ampersands, each at growing lengths. Time per byte stays flat: the
// document is lower-cased once, and an entity is looked for only as far as the longest one.
#include "platform/ui/WebView.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string repeated(const std::string& piece, size_t bytes)
{
    std::string text;
    while (text.size() < bytes)
        text += piece;
    return text;
}

void measure(benchmark::State& state, const std::string& piece)
{
    std::string html = repeated(piece, static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(vyra::WebView::plainTextFromHTML(html));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(html.size()));
}

void BM_ReleaseNotes(benchmark::State& state)
{
    measure(state, "<h2>Watch 2.1</h2><p>Faster <b>apps</b> &amp; longer battery life.</p><ul><li>One</li></ul>\n");
}

void BM_EmptyScripts(benchmark::State& state)
{
    measure(state, "<script></script>");
}

void BM_BareAmpersands(benchmark::State& state)
{
    measure(state, "&");
}

}

BENCHMARK(BM_ReleaseNotes)->RangeMultiplier(8)->Range(4 << 10, 256 << 10);
BENCHMARK(BM_EmptyScripts)->RangeMultiplier(8)->Range(4 << 10, 256 << 10);
BENCHMARK(BM_BareAmpersands)->RangeMultiplier(8)->Range(4 << 10, 256 << 10);
