#pragma once
// JSON with comments and trailing commas (the notation of the built-in theme texts).
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/expected.h"

namespace kv::ui {

// The text with every `//` and `/* */` comment and every comma that is followed (after white
// space and comments) by `}` or `]` removed; strings are copied untouched. An unterminated
// block comment runs to the end of the text.
std::string strip_jsonc(std::string_view text);

// Parses JSONC; the error is the JSON parser's message.
kv::expected<nlohmann::json, std::string> parse_jsonc(std::string_view text);

}  // namespace kv::ui
