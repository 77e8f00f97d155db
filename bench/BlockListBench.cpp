// The blocked-addresses page building its rows: 2,000 blocked phone numbers and e-mail addresses, half of them
// a contact's, looked up in an address book of 10,000 contacts.
#include "platform/foundation/ContainerPaths.h"
#include "platform/store/ContactsStore.h"
#include "platform/watch/TouchFriendsDirectory.h"
#include "plugins/QJSettings/QJBlockListController.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string numberOf(int i)
{
    // Ten digits, one number per i: the area code counts the ten-thousands.
    return "(" + std::to_string(200 + i / 10000) + ") 555-" + std::to_string(10000 + i % 10000).substr(1);
}

std::string addressOf(int i)
{
    return "person" + std::to_string(i) + "@example.com";
}

void BM_BlockListRows(benchmark::State& state)
{
    vyra::testing::ScopedRoot root;
    auto book = vyra::ContactsStore::create();
    std::vector<vyra::ContactsStore::NewPerson> people;
    for (int i = 0; i < 10000; ++i)
        people.push_back({ { 0, "First" + std::to_string(i), "Last" + std::to_string(i), "" },
            { { vyra::ContactsStore::Property::PhoneNumber, "mobile", numberOf(i) },
                { vyra::ContactsStore::Property::EmailAddress, "home", addressOf(i) } } });
    if (!book || !book->addPeople(people).ok()) {
        state.SkipWithError("the address book could not be filled");
        return;
    }
    auto blocked = vyra::TouchBlockListManager::create();
    // Every other address is a contact's (every fifth contact), the rest belong to nobody.
    for (int i = 0; i < 2000; ++i) {
        int person = (i / 2) * 5 + (i % 2 ? 20000 : 0);
        blocked->addEntry(i % 4 < 2 ? numberOf(person) : addressOf(person));
    }
    auto page = std::make_shared<QJBlockListController>();
    page->didCreate();
    for (auto _ : state) {
        page->clearCachedSpecifiers();
        benchmark::DoNotOptimize(page->specifiers());
    }
    state.counters["rows"] = double(page->cachedSpecifiers().size());
    state.counters["contacts"] = 10000;
}
BENCHMARK(BM_BlockListRows)->Unit(benchmark::kMillisecond);

}
