// Reading scenario fields: numbers may be written as JSON numbers or as strings in any
// C base ("0x20"), errno values as numbers or names ("EACCES").
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace orvelsim
{
using Json = nlohmann::json;

// The integer at json[key], or `fallback` when the key is absent.
long jsonInteger(const Json& object, const char* key, long fallback);
// The integer a JSON value stands for; throws SimError naming `what` otherwise.
long jsonInteger(const Json& value, const std::string& what);
double jsonNumber(const Json& object, const char* key, double fallback);
std::string jsonString(const Json& object, const char* key, const std::string& fallback);
bool jsonBool(const Json& object, const char* key, bool fallback);
// An errno value given as a number or a name; 0 for "ok" or absent.
int jsonErrno(const Json& object, const char* key);
// A byte list of exactly `size` entries at json[key], or `fallback` when absent.
std::vector<uint8_t> jsonBytes(const Json& object, const char* key, size_t size,
                               const std::vector<uint8_t>& fallback);
// Parses a scenario text; the error says where it went wrong.
Json parseJson(const std::string& text);
} // namespace orvelsim
