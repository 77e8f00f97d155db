#pragma once

#include "platform/foundation/Object.h"
#include "platform/media/MediaAsset.h"

#include <memory>
#include <vector>

namespace vyra {

// One entry of a player's queue.
class PlayerItem : public Object {
public:
    static std::shared_ptr<PlayerItem> playerItemWithAsset(MediaAssetPtr asset)
    {
        return std::make_shared<PlayerItem>(std::move(asset));
    }
    explicit PlayerItem(MediaAssetPtr asset)
        : m_asset(std::move(asset))
    {
    }
    std::string className() const override { return "PlayerItem"; }
    const MediaAssetPtr& asset() const { return m_asset; }

private:
    MediaAssetPtr m_asset;
};

using PlayerItemPtr = std::shared_ptr<PlayerItem>;

// Plays a queue of items in turn. Main thread only. When an item plays to its end the player posts
// kItemDidPlayToEndTimeNotification (EventCenter, the item as object); with the end action None it stays on the item.
class QueuePlayer : public Object {
public:
    static constexpr const char* kItemDidPlayToEndTimeNotification = "PlayerItemDidPlayToEndTimeNotification";
    enum class ActionAtItemEnd { Advance, Pause, None };

    static std::shared_ptr<QueuePlayer> create() { return std::make_shared<QueuePlayer>(); }
    std::string className() const override { return "QueuePlayer"; }

    const std::vector<PlayerItemPtr>& items() const { return m_items; }
    PlayerItemPtr currentItem() const { return m_items.empty() ? nullptr : m_items.front(); }
    // After `after` (none: at the end).
    void insertItemAfterItem(const PlayerItemPtr& item, const PlayerItemPtr& after);
    void advanceToNextItem();

    void play() { m_rate = 1; }
    void pause() { m_rate = 0; }
    double rate() const { return m_rate; }
    bool isMuted() const { return m_muted; }
    void setMuted(bool muted) { m_muted = muted; }
    ActionAtItemEnd actionAtItemEnd() const { return m_actionAtItemEnd; }
    void setActionAtItemEnd(ActionAtItemEnd action) { m_actionAtItemEnd = action; }
    // Back to the start of the current item.
    void seekToZero() { }

    // The current item reached its end (posted by the playback machinery; tests call it).
    void currentItemDidPlayToEnd();

private:
    std::vector<PlayerItemPtr> m_items;
    double m_rate { 0 };
    bool m_muted { false };
    ActionAtItemEnd m_actionAtItemEnd { ActionAtItemEnd::Advance };
};

using QueuePlayerPtr = std::shared_ptr<QueuePlayer>;

}
