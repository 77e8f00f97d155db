/*
 * Keeps the queue in a vector whose front is the current item, so advancing means erasing the
 * front.
 */
#include "platform/media/QueuePlayer.h"

#include "platform/runtime/EventCenter.h"

#include <algorithm>

namespace vyra {

void QueuePlayer::insertItemAfterItem(const PlayerItemPtr& item, const PlayerItemPtr& after)
{
    if (!item)
        return;
    auto at = after ? std::find(m_items.begin(), m_items.end(), after) : m_items.end();
    // An `after` that is not in the queue ends up at end() too, so the item is appended.
    m_items.insert(at == m_items.end() ? at : at + 1, item);
}

void QueuePlayer::advanceToNextItem()
{
    if (!m_items.empty())
        m_items.erase(m_items.begin());
}

void QueuePlayer::currentItemDidPlayToEnd()
{
    // This copy keeps the item alive for the post below, once advancing has erased it.
    auto item = currentItem();
    if (!item)
        return;
    if (m_actionAtItemEnd == ActionAtItemEnd::Advance)
        advanceToNextItem();
    else if (m_actionAtItemEnd == ActionAtItemEnd::Pause)
        pause();
    EventCenter::defaultCenter().post(kItemDidPlayToEndTimeNotification, item);
}

}
