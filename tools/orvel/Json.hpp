// The JSON documents of --json: members in the order the commands put them.
#pragma once

#include <nlohmann/json.hpp>

namespace orvel
{
using Json = nlohmann::ordered_json;
} // namespace orvel
