// The command line of brivano-render.
#pragma once

#include "render/RenderOptions.h"

#include <optional>
#include <string>
#include <vector>

namespace brivano::render {

// Parses the arguments after the program name. On failure returns nothing and sets `error`.
std::optional<RenderOptions> parseRenderOptions(const std::vector<std::string>& args,
                                                std::string* error);

// "90", "1.5", "1:30" or "1:30.25" to seconds; nothing for anything else.
std::optional<double> parseTime(const std::string& text);

extern const char* const kRenderUsage;

} // namespace brivano::render
