/*
 * Keeps the page's rows as one flat list and translates between positions in it, identifiers and
 * the table's section and row numbers. Group rows sit in the same list and start sections;
 * sections() derives the ranges on demand and caches them. Each edit first makes sure the rows are
 * loaded, then changes the list, invalidates the sections and reloads the whole table. That order
 * matters, because the table reads its sections and rows back through the same lookups.
 */
#include "platform/ui/ListController.h"

#include <algorithm>

namespace vyra {

// Row edits, lookup and the sections the group rows make.

void ListController::reloadTableIfLoaded()
{
    // Tests the member rather than calling table(), so an edit on a page not yet shown does not
    // force its view to load.
    if (m_table)
        m_table->reloadData();
}

void ListController::reloadSpecifiers()
{
    // Emptied as well as marked unloaded, because the default specifiers() answers this very list.
    // On a page without an override, rows that were set from outside are therefore gone after a
    // reload.
    m_specifiers.clear();
    m_specifiersLoaded = false;
    invalidateSections();
    loadedSpecifiers();
    reloadTableIfLoaded();
}

void ListController::reloadSpecifier(const SpecifierPtr& specifier, bool animated)
{
    // Nothing to refresh without a table; cells made later ask for their values then.
    if (!specifier || !m_table)
        return;
    auto animation = animated ? TableViewRowAnimation::Fade : TableViewRowAnimation::None;
    // A group row has no index path of its own, so its whole section is reloaded instead.
    if (specifier->isGroup()) {
        if (auto section = sectionOfGroupSpecifier(specifier))
            m_table->reloadSections({ static_cast<long>(*section) }, animation);
        return;
    }
    if (auto indexPath = indexPathForSpecifier(specifier))
        m_table->reloadRowsAtIndexPaths({ *indexPath }, animation);
}

void ListController::reloadSpecifierID(std::string_view identifier, bool animated)
{
    reloadSpecifier(specifierForID(identifier), animated);
}

void ListController::reloadSpecifierAtIndex(size_t index, bool animated)
{
    reloadSpecifier(specifierAtIndex(index), animated);
}

void ListController::reloadGroup(std::string_view groupIdentifier, bool animated)
{
    // Nothing here requires a group: the identifier of an ordinary row reloads just that row.
    reloadSpecifier(specifierForID(groupIdentifier), animated);
}

void ListController::insertContiguousSpecifiers(const SpecifierList& specifiers, size_t index, bool animated)
{
    if (specifiers.empty())
        return;
    // Inserting into an unloaded cache would be lost, since the next loadedSpecifiers() would
    // build the rows and replace the list.
    loadedSpecifiers();
    // An index past the end appends: 9 in a list of 4 becomes 4.
    index = std::min(index, m_specifiers.size());
    m_specifiers.insert(m_specifiers.begin() + static_cast<long>(index), specifiers.begin(), specifiers.end());
    invalidateSections();
    // Rows may add or split sections; the table is reloaded in one pass rather than guessed at.
    (void)animated;
    reloadTableIfLoaded();
}

void ListController::insertSpecifier(const SpecifierPtr& specifier, size_t index, bool animated)
{
    if (specifier)
        insertContiguousSpecifiers({ specifier }, index, animated);
}

void ListController::insertSpecifierAfterSpecifier(
    const SpecifierPtr& specifier, const SpecifierPtr& after, bool animated)
{
    auto index = indexOfSpecifier(after);
    // A null or uncached `after` appends at the end. When `after` is a group, the new row becomes
    // the first of its section.
    insertSpecifier(specifier, index ? *index + 1 : loadedSpecifiers().size(), animated);
}

void ListController::insertSpecifierAfterSpecifierID(
    const SpecifierPtr& specifier, std::string_view identifier, bool animated)
{
    insertSpecifierAfterSpecifier(specifier, specifierForID(identifier), animated);
}

void ListController::insertContiguousSpecifiersAfterSpecifier(
    const SpecifierList& specifiers, const SpecifierPtr& after, bool animated)
{
    auto index = indexOfSpecifier(after);
    insertContiguousSpecifiers(specifiers, index ? *index + 1 : loadedSpecifiers().size(), animated);
}

void ListController::addSpecifier(const SpecifierPtr& specifier, bool animated)
{
    insertSpecifier(specifier, loadedSpecifiers().size(), animated);
}

void ListController::addSpecifiers(const SpecifierList& specifiers, bool animated)
{
    // Added rows join the last section unless they bring a group of their own.
    insertContiguousSpecifiers(specifiers, loadedSpecifiers().size(), animated);
}

void ListController::removeContiguousSpecifiers(const SpecifierList& specifiers, bool animated)
{
    loadedSpecifiers();
    bool removed = false;
    for (const auto& specifier : specifiers) {
        // Rows are matched by pointer and removed one by one, so they need not be adjacent, and
        // unknown ones are skipped. Removing only a group row hands its rows to the section
        // before: [G1, a, G2, b] without G2 leaves a and b under G1.
        auto it = std::find(m_specifiers.begin(), m_specifiers.end(), specifier);
        if (it == m_specifiers.end())
            continue;
        m_specifiers.erase(it);
        removed = true;
    }
    if (!removed)
        return;
    invalidateSections();
    (void)animated;
    reloadTableIfLoaded();
}

void ListController::removeSpecifier(const SpecifierPtr& specifier, bool animated)
{
    // The temporary list holds its own copy of the pointer, so the argument may refer to an
    // element of the cached list that erase() moves.
    if (specifier)
        removeContiguousSpecifiers({ specifier }, animated);
}

void ListController::removeSpecifierID(std::string_view identifier, bool animated)
{
    removeSpecifier(specifierForID(identifier), animated);
}

void ListController::removeSpecifierAtIndex(size_t index, bool animated)
{
    removeSpecifier(specifierAtIndex(index), animated);
}

void ListController::replaceContiguousSpecifiers(
    const SpecifierList& old, const SpecifierList& replacement, bool animated)
{
    loadedSpecifiers();
    // The position is taken before anything is erased. Replacing [b, c] by [x] in [a, b, c, d]
    // notes 1, leaves [a, d] and gives [a, x, d]. If the first old row is not cached, the
    // replacement goes to the end.
    size_t index = m_specifiers.size();
    if (!old.empty()) {
        if (auto first = indexOfSpecifier(old.front()))
            index = *first;
    }
    for (const auto& specifier : old) {
        auto it = std::find(m_specifiers.begin(), m_specifiers.end(), specifier);
        if (it != m_specifiers.end())
            m_specifiers.erase(it);
    }
    // Needed when old rows stood before the noted position: replacing [d, a] in [a, b, c, d] notes
    // 3, but only two rows remain, so the insert moves to 2.
    index = std::min(index, m_specifiers.size());
    m_specifiers.insert(m_specifiers.begin() + static_cast<long>(index), replacement.begin(), replacement.end());
    invalidateSections();
    (void)animated;
    reloadTableIfLoaded();
}

void ListController::removeAllSpecifiers(bool animated)
{
    loadedSpecifiers();
    // A copy, because the removal walks its argument while erasing from m_specifiers.
    SpecifierList all = m_specifiers;
    removeContiguousSpecifiers(all, animated);
}

SpecifierPtr ListController::specifierForID(std::string_view identifier)
{
    // Rows without an identifier cannot be looked up by an empty one.
    if (identifier.empty())
        return nullptr;
    for (const auto& specifier : loadedSpecifiers()) {
        // The first match wins when identifiers repeat. The list must hold no null rows, as this
        // loop and sections() dereference each entry they visit.
        if (specifier->identifier() == identifier)
            return specifier;
    }
    return nullptr;
}

std::optional<size_t> ListController::indexOfSpecifier(const SpecifierPtr& specifier)
{
    if (!specifier)
        return std::nullopt;
    const auto& all = loadedSpecifiers();
    // Compares pointers, so another row object with the same identifier is not found.
    auto it = std::find(all.begin(), all.end(), specifier);
    if (it == all.end())
        return std::nullopt;
    return static_cast<size_t>(it - all.begin());
}

std::optional<size_t> ListController::indexOfSpecifierID(std::string_view identifier)
{
    return indexOfSpecifier(specifierForID(identifier));
}

SpecifierPtr ListController::specifierAtIndex(size_t index)
{
    const auto& all = loadedSpecifiers();
    return index < all.size() ? all[index] : nullptr;
}

const std::vector<ListController::Section>& ListController::sections()
{
    // Comes before the validity test because loading the rows invalidates the sections.
    const auto& all = loadedSpecifiers();
    if (m_sectionsValid)
        return m_sections;
    m_sections.clear();
    for (size_t i = 0; i < all.size(); ++i) {
        // The first row opens a section even if it is no group. [a, G1, b, G2] gives the ranges
        // [0, 1) without a group, then [1, 3) and [3, 4) with one, holding 1, 1 and 0 rows. Each
        // end is filled in when the next section opens, the last one after the loop.
        if (all[i]->isGroup() || m_sections.empty()) {
            if (!m_sections.empty())
                m_sections.back().end = i;
            m_sections.push_back({ i, i, all[i]->isGroup() });
        }
    }
    if (!m_sections.empty())
        m_sections.back().end = all.size();
    m_sectionsValid = true;
    return m_sections;
}

size_t ListController::numberOfGroups()
{
    // Counts sections, so rows before the first group add one.
    return sections().size();
}

std::optional<size_t> ListController::indexForIndexPath(const IndexPath& indexPath)
{
    const auto& all = sections();
    if (indexPath.section < 0 || static_cast<size_t>(indexPath.section) >= all.size() || indexPath.row < 0)
        return std::nullopt;
    const Section& section = all[indexPath.section];
    if (static_cast<size_t>(indexPath.row) >= section.rowCount())
        return std::nullopt;
    // In [a, G1, b, G2], section 1 row 0 gives 2 + 0 = 2, the position of b.
    return section.firstRow() + indexPath.row;
}

SpecifierPtr ListController::specifierAtIndexPath(const IndexPath& indexPath)
{
    auto index = indexForIndexPath(indexPath);
    return index ? specifierAtIndex(*index) : nullptr;
}

std::optional<IndexPath> ListController::indexPathForIndex(size_t index)
{
    const auto& all = sections();
    for (size_t s = 0; s < all.size(); ++s) {
        const Section& section = all[s];
        // The index of a group row lies before firstRow() and so matches no section; in [a, G1, b,
        // G2], index 1 gives none and index 2 gives section 1, row 0.
        if (index >= section.firstRow() && index < section.end)
            return IndexPath::forRowInSection(static_cast<long>(index - section.firstRow()), static_cast<long>(s));
    }
    return std::nullopt;
}

std::optional<IndexPath> ListController::indexPathForSpecifier(const SpecifierPtr& specifier)
{
    auto index = indexOfSpecifier(specifier);
    return index ? indexPathForIndex(*index) : std::nullopt;
}

SpecifierPtr ListController::groupSpecifierForSection(size_t section)
{
    const auto& all = sections();
    if (section >= all.size() || !all[section].hasGroup)
        return nullptr;
    return specifierAtIndex(all[section].begin);
}

SpecifierPtr ListController::groupSpecifierForSpecifier(const SpecifierPtr& specifier)
{
    auto indexPath = indexPathForSpecifier(specifier);
    // Also taken for a group row, so asking for the group of a group answers null.
    if (!indexPath)
        return nullptr;
    return groupSpecifierForSection(static_cast<size_t>(indexPath->section));
}

std::optional<size_t> ListController::sectionOfGroupSpecifier(const SpecifierPtr& group)
{
    auto index = indexOfSpecifier(group);
    if (!index)
        return std::nullopt;
    const auto& all = sections();
    for (size_t s = 0; s < all.size(); ++s) {
        // A section that starts with an ordinary row is skipped, so passing such a row finds
        // nothing.
        if (all[s].hasGroup && all[s].begin == *index)
            return s;
    }
    return std::nullopt;
}

SpecifierList ListController::specifiersInGroup(size_t section)
{
    const auto& all = sections();
    if (section >= all.size())
        return {};
    // The group row itself is left out; a group without rows gives an empty list.
    const auto& rows = loadedSpecifiers();
    return SpecifierList(
        rows.begin() + static_cast<long>(all[section].firstRow()), rows.begin() + static_cast<long>(all[section].end));
}

}
