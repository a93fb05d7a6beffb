#include "engine/ChannelMapPeers.h"

namespace cvx {

ChannelMapPeerSet ChannelMapPeers;

}  // namespace cvx
