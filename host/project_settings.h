// What the engine is started with; paths stay relative to the program's
// folder, the engine resolves them.
#pragma once

#include <string>
#include <vector>

struct ProjectSettings
{
    std::string assetsPath;     // "data\<bundle name>"
    std::string icuDataPath;    // "data\icudtl.dat"
    std::string modulePath;     // "data\app.so"
    std::vector<std::string> entryArguments;   // UTF-8, for the module's entry

    static ProjectSettings FromDataFolder(const std::string &dataFolder);
};
