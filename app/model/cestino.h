#pragma once
// Moving a file or folder to the desktop's Trash. Qt's own move reports success even when it
// found no Trash and put the item into "files/" below the current folder; this one makes the
// user's data home first and believes only a Trash location that really holds the item.
#include <string>

namespace Cestino {

// True when the item now lies in a Trash (absolute location that exists, original gone).
bool sposta(const std::string& percorso);

} // namespace Cestino
