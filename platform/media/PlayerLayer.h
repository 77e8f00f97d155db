#pragma once

#include "platform/media/QueuePlayer.h"
#include "platform/ui/Layer.h"

namespace vyra {

// The picture of a player. This platform decodes no video, so it shows the layer's own background only.
class PlayerLayer : public Layer {
public:
    static std::shared_ptr<PlayerLayer> playerLayerWithPlayer(QueuePlayerPtr player);
    std::string className() const override { return "PlayerLayer"; }
    const QueuePlayerPtr& player() const { return m_player; }
    LayerPtr clone() const override;

private:
    PlayerLayer() = default;
    QueuePlayerPtr m_player;
};

}
