/*
 * Keeps process-wide colour overrides in one state object behind one mutex. Setters store values
 * and getters return copies, so no caller holds a reference into the shared maps after the lock is
 * released. A lookup that finds nothing gives empty optionals.
 */
#include "platform/wallet/WalletAppearance.h"

#include <mutex>

namespace vyra {

namespace {
struct State {
    std::mutex mutex;
    std::map<WalletAppearance::View, WalletAppearance::LabelColors> labels;
    std::optional<Color> detailButtonTitle;
    std::map<std::string, Color, std::less<>> indicators;
};

State& state()
{
    // Built on first use, which the language makes thread-safe, so the state exists whichever
    // accessor runs first.
    static State s;
    return s;
}
}

WalletAppearance::LabelColors WalletAppearance::labelColors(View view)
{
    std::lock_guard lock(state().mutex);
    // Uses find because operator[] would insert an entry on a mere read.
    auto it = state().labels.find(view);
    return it == state().labels.end() ? LabelColors {} : it->second;
}

void WalletAppearance::setLabelColors(View view, LabelColors colors)
{
    std::lock_guard lock(state().mutex);
    // Replaces the whole entry: a field left empty in colors drops the value set earlier for that
    // view.
    state().labels[view] = colors;
}

std::optional<Color> WalletAppearance::detailPageButtonTitleColor()
{
    std::lock_guard lock(state().mutex);
    return state().detailButtonTitle;
}

void WalletAppearance::setDetailPageButtonTitleColor(Color color)
{
    std::lock_guard lock(state().mutex);
    state().detailButtonTitle = color;
}

std::optional<Color> WalletAppearance::activityIndicatorColor(const std::string& containerClass)
{
    std::lock_guard lock(state().mutex);
    auto it = state().indicators.find(containerClass);
    return it == state().indicators.end() ? std::nullopt : std::optional<Color>(it->second);
}

void WalletAppearance::setActivityIndicatorColor(const std::string& containerClass, Color color)
{
    std::lock_guard lock(state().mutex);
    state().indicators[containerClass] = color;
}

void WalletAppearance::resetForTesting()
{
    std::lock_guard lock(state().mutex);
    state().labels.clear();
    state().detailButtonTitle.reset();
    state().indicators.clear();
}

}
