/*
 * Keeps the section list both in memory and in one property-list file, with a mutex guarding the
 * memory side. Loading replaces the memory list from the file; the setters first read the file,
 * write it only when the content would change, and touch memory only once that has succeeded.
 * Queries answer from memory alone, so loadSections() has to run before they reflect the file. The
 * do-not-disturb state lives in memory only, as a stored copy and a loaded copy.
 */
#include "platform/alerts/AlertSettingsGateway.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/PropertyListCodec.h"

#include <algorithm>
#include <filesystem>

namespace vyra {

namespace {

std::filesystem::path sectionsPath()
{
    return ContainerPaths::resolve(ContainerPaths::libraryPath(AlertSettingsGateway::kSectionsFile));
}

}

AlertSettingsGateway& AlertSettingsGateway::shared()
{
    static AlertSettingsGateway gateway;
    return gateway;
}

// Takes no lock and leaves m_sections alone: its callers already hold m_mutex, which is not
// recursive, so locking here would deadlock.
Result<std::vector<AlertSectionInfo>> AlertSettingsGateway::readStored() const
{
    auto path = sectionsPath();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return std::vector<AlertSectionInfo> {};
    auto list = PropertyListCodec::readFile(path);
    if (!list.ok())
        return list.error();
    if (!list.value().isArray())
        return Error::withDescription(kPlatformErrorDomain, kErrorParse, "alert sections: no array");
    std::vector<AlertSectionInfo> sections;
    for (const auto& record : list.value().array()) {
        auto info = AlertSectionInfo::fromValue(record);
        // An entry that is no dictionary also ends up here with an empty identifier, so one bad
        // entry is dropped without failing the whole list.
        if (!info.sectionID.empty())
            sections.push_back(std::move(info));
    }
    return sections;
}

Status AlertSettingsGateway::writeStored(const std::vector<AlertSectionInfo>& sections) const
{
    Array records;
    for (const auto& section : sections)
        records.push_back(section.toValue());
    auto path = sectionsPath();
    // The folder has to exist before the file can be written into it, as on the first write under
    // a new root.
    ContainerPaths::ensureDirectory(path.parent_path());
    return PropertyListCodec::writeFile(Value(std::move(records)), path, PropertyListCodec::Format::Binary);
}

Status AlertSettingsGateway::loadSections()
{
    std::lock_guard lock(m_mutex);
    auto stored = readStored();
    if (!stored.ok()) {
        m_sections.clear();
        return stored.error();
    }
    m_sections = std::move(stored.value());
    return {};
}

// Returns a copy made under the lock, so a caller can loop over it and call the setters meanwhile.
std::vector<AlertSectionInfo> AlertSettingsGateway::sections() const
{
    std::lock_guard lock(m_mutex);
    return m_sections;
}

std::optional<AlertSectionInfo> AlertSettingsGateway::sectionInfoForSectionID(const std::string& sectionID) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& section : m_sections) {
        if (section.sectionID == sectionID)
            return section;
    }
    return std::nullopt;
}

Status AlertSettingsGateway::setSectionInfoForSectionID(const AlertSectionInfo& info, const std::string& sectionID)
{
    if (sectionID.empty())
        return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, "alert section without identifier");
    std::lock_guard lock(m_mutex);
    // Merge into what is on disk now, so another process's records are not overwritten by a stale list.
    auto stored = readStored();
    if (!stored.ok())
        return stored.error();
    AlertSectionInfo record = info;
    // The argument wins over the identifier inside `info`, so the record can be found again under
    // the name it was written for.
    record.sectionID = sectionID;
    // Replaces in place, which keeps the stored order, or appends. It runs once on the list from
    // disk and once on m_sections; the memory list gains just this record, and other differences
    // on disk stay unseen until the next load.
    auto upsert = [&record](std::vector<AlertSectionInfo>& sections) {
        auto it = std::find_if(sections.begin(), sections.end(),
            [&record](const AlertSectionInfo& section) { return section.sectionID == record.sectionID; });
        if (it == sections.end())
            sections.push_back(record);
        else
            *it = record;
    };
    std::vector<AlertSectionInfo> sections = stored.value();
    upsert(sections);
    // A record equal to the stored one leaves the file alone (screens re-apply their forced values on every build).
    if (sections != stored.value()) {
        if (Status written = writeStored(sections); !written.ok())
            return written;
    }
    upsert(m_sections);
    return {};
}

Status AlertSettingsGateway::setSections(const std::vector<AlertSectionInfo>& sections)
{
    std::lock_guard lock(m_mutex);
    auto stored = readStored();
    std::error_code ec;
    // A missing file reads as an empty list, which equals an empty `sections`; the exists() check
    // is what still creates the file then. Unlike the single-record setter, an unreadable file
    // does not stop this one, since nothing of the old content is merged.
    if (!stored.ok() || stored.value() != sections || !std::filesystem::exists(sectionsPath(), ec)) {
        if (Status written = writeStored(sections); !written.ok())
            return written;
    }
    m_sections = sections;
    return {};
}

void AlertSettingsGateway::loadDoNotDisturbState()
{
    std::lock_guard lock(m_mutex);
    // A state that was set becomes visible to doNotDisturbState() only through this copy, just as
    // sections need a load.
    m_doNotDisturb = m_storedDoNotDisturb;
}

AlertSettingsGateway::DoNotDisturbState AlertSettingsGateway::doNotDisturbState() const
{
    std::lock_guard lock(m_mutex);
    return m_doNotDisturb;
}

void AlertSettingsGateway::setDoNotDisturbState(const DoNotDisturbState& state)
{
    std::lock_guard lock(m_mutex);
    m_storedDoNotDisturb = state;
}

}
