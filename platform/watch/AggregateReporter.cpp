/*
 * Keeps in-memory tallies: a count for each outcome code, a count for each success type and the
 * latest duration for each type. The methods that touch the maps take one mutex, so threads can
 * share the instance. The numbers live until reset or the end of the process.
 */
#include "platform/watch/AggregateReporter.h"

namespace vyra {

AggregateReporter& AggregateReporter::shared()
{
    // Built on first use and not deleted here, so callers that run during static destruction still
    // find it valid.
    static auto* reporter = new AggregateReporter;
    return *reporter;
}

std::string AggregateReporter::descriptionForOutcome(int64_t outcome) const
{
    switch (outcome) {
    case 4:
        return "SetupOutcomeUnpaired";
    case 5:
        return "SetupOutcomeBackgroundExpiredUnpaired";
    case 6:
        return "SetupOutcomeUpdateDeclined";
    case 7:
        return "SetupOutcomeCompanionTooOld";
    case 9:
        return "SetupOutcomeBackgroundExpired";
    case 11:
        return "SetupOutcomeMessageSendFailed";
    case 12:
        return "SetupOutcomePairingFailed";
    case 13:
        return "SetupOutcomeInitialPairingFailed";
    case 14:
        return "SetupOutcomeUpdateCancelled";
    case 15:
        return "SetupOutcomeUserReset";
    case 16:
        return "SetupOutcomePasskeyCancelled";
    case 17:
        return "SetupOutcomeTermsDisagreed";
    case 18:
        return "SetupOutcomeInvalidPairingCode";
    case 19:
        return "SetupOutcomeTroubleConnectingReset";
    case 20:
        return "SetupOutcomeFinishedUnpaired";
    case 22:
        return "SetupOutcomeForcedSetup";
    default:
        // Codes without a case keep their number, so 21 gives "SetupOutcome21" and two unnamed
        // codes stay distinct.
        return "SetupOutcome" + std::to_string(outcome);
    }
}

void AggregateReporter::incrementOutcome(int64_t outcome)
{
    std::lock_guard lock(m_mutex);
    // A code seen for the first time starts from a zero entry, so this leaves it at 1.
    ++m_outcomes[outcome];
}

int64_t AggregateReporter::outcomeCount(int64_t outcome) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_outcomes.find(outcome);
    // Looking up with find leaves the map unchanged, so asking about an unseen code adds no entry.
    return it == m_outcomes.end() ? 0 : it->second;
}

void AggregateReporter::incrementSuccessType(int64_t type)
{
    std::lock_guard lock(m_mutex);
    ++m_successes[type];
}

int64_t AggregateReporter::successCount(int64_t type) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_successes.find(type);
    return it == m_successes.end() ? 0 : it->second;
}

void AggregateReporter::reportTiming(int64_t type, double seconds)
{
    std::lock_guard lock(m_mutex);
    // A later report replaces the earlier one; no sum or average is kept.
    m_timings[type] = seconds;
}

double AggregateReporter::lastTiming(int64_t type) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_timings.find(type);
    return it == m_timings.end() ? -1 : it->second;
}

void AggregateReporter::reset()
{
    std::lock_guard lock(m_mutex);
    m_outcomes.clear();
    m_successes.clear();
    m_timings.clear();
}

}
