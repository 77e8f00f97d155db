/*
 * Builds a layer that shares ownership of its player; a clone is made by the copy constructor and
 * so refers to the same player.
 */
#include "platform/media/PlayerLayer.h"

namespace vyra {

std::shared_ptr<PlayerLayer> PlayerLayer::playerLayerWithPlayer(QueuePlayerPtr player)
{
    auto layer = std::shared_ptr<PlayerLayer>(new PlayerLayer);
    layer->m_player = std::move(player);
    return layer;
}

LayerPtr PlayerLayer::clone() const
{
    auto copy = std::shared_ptr<PlayerLayer>(new PlayerLayer(*this));
    copy->resetCloneState();
    return copy;
}

}
