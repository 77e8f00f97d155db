#pragma once

#include "companion/app/BRVBadgedTableCell.h"

// The cell of the settings host's app rows: a badged link cell whose icon loads lazily, always off the main
// thread — a companion app image (masked) for rows that name a square icon, else the watch's icon of the app.
class BRVLinkCell : public BRVBadgedTableCell {
public:
    static constexpr double kIconFetchTimeout = 60;

    explicit BRVLinkCell(vyra::CellType type = vyra::CellType::Link);
    std::string className() const override { return "BRVLinkCell"; }

    void refreshCellContentsWithSpecifier(const vyra::SpecifierPtr& specifier, const vyra::Value& value) override;

    // The load of a row's icon, made on the main thread from the row's square icon name and lazy icon app
    // identifier; run on a loading queue (never the main thread: the image lookup hops to it synchronously).
    static std::function<std::shared_ptr<vyra::Image>()> lazyIconLoad(const vyra::Specifier& specifier);
};
