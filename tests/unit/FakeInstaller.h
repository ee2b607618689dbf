// Windows Installer's product states in memory.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/Text.h"
#include "env/InstallerApi.h"

namespace libranto::testing {

// Answers from states while loaded, like the real one: nothing (-1) while not loaded.
class FakeInstaller : public InstallerApi {
public:
    std::uint32_t Load() override
    {
        ++loads;
        loaded = loadError == 0;
        return loadError;
    }
    int QueryProductState(const std::wstring& productCode) override
    {
        queries.push_back(productCode);
        if (onQuery)
            onQuery();
        if (!loaded) {
            ++queriesWhileUnloaded;
            return -1;
        }
        auto it = states.find(productCode);
        return it == states.end() ? -1 : it->second;
    }
    void Unload() override
    {
        ++unloads;
        loaded = false;
    }
    std::map<std::wstring, int> states;
    // The system error Load hands back; 0 loads.
    std::uint32_t loadError = 0;
    bool loaded = false;
    int loads = 0;
    int unloads = 0;
    int queriesWhileUnloaded = 0;
    std::vector<std::wstring> queries;
    std::function<void()> onQuery;
};

}  // namespace libranto::testing
