// The table of a server built without the client's bundle. A build with the bundle generates this
// file's replacement, defining the same function over the bundle's files.
#include "visual-cli/assets/embedded_asset.h"

namespace tarnel::server {

std::span<const EmbeddedAsset> embedded_asset_table() { return {}; }

}  // namespace tarnel::server
