#pragma once
// One agent action, normalised from whichever agent's hook input it came.
#include <optional>
#include <string>
#include "json_file.h"

struct Azione {
    std::string strumento;               // "Bash", "Read", "Edit", ..., "mcp:<server>:<tool>"
    Json input = Json::object();         // the tool's arguments (always an object)
    std::optional<std::string> cwd;      // working folder the agent reported
    std::optional<std::string> sessione; // session or conversation id
    std::string evento;                  // hook event name as sent
    std::optional<std::string> errore;   // the error the agent reported
    bool daCursor = false;               // the input carried "cursor_version"
};
