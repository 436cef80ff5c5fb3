#pragma once

#include <string_view>

namespace quarle::web {

// The names that the page half and the native half of the bridge share. The page scripts
// under js/ spell the same names; a unit test holds the two together.
inline constexpr std::string_view kBridgeScheme = "ipc";
inline constexpr std::string_view kMessageHandler = "ipc";
inline constexpr std::string_view kBridgeGlobal = "__QUARLE_INTERNALS__";
inline constexpr std::string_view kHostMarker = "__QUARLE_HOST__";
inline constexpr std::string_view kKeyField = "__QUARLE_INVOKE_KEY__";
inline constexpr std::string_view kSerializeHook = "__QUARLE_TO_IPC_KEY__";
inline constexpr std::string_view kPatternProperty = "__QUARLE_PATTERN__";

// Request headers of the bridge scheme, and the response header that carries the outcome.
inline constexpr std::string_view kCallbackHeader = "Quarle-Callback";
inline constexpr std::string_view kErrorHeader = "Quarle-Error";
inline constexpr std::string_view kKeyHeader = "Quarle-Invoke-Key";
inline constexpr std::string_view kResponseHeader = "Quarle-Response";
inline constexpr std::string_view kChannelIdHeader = "Quarle-Channel-Id";
// The word that begins the messages about malformed bridge headers.
inline constexpr std::string_view kHeaderWord = "Quarle";

// The reserved plug-in that hands large channel messages to the page.
inline constexpr std::string_view kChannelPlugin = "__QUARLE_CHANNEL__";
inline constexpr std::string_view kChannelFetchCommand = "plugin:__QUARLE_CHANNEL__|fetch";

inline constexpr std::string_view kPlatform = "linux";

}  // namespace quarle::web
