#pragma once
// The tool-calling chat templates the program brings for models whose own template predates tool
// calling (a ChatML form and a Mistral form), which one a model gets, and the chat settings that
// follow from the template in use.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/ai/engine/gguf.hpp"

namespace morvantix::ai::chat_templates {

enum class ToolTemplateSupport : std::uint8_t { NoTemplate, WithoutTools, WithTools };
ToolTemplateSupport tool_template_support(const gguf::GgufInfo& info);

extern const std::string_view kChatmlToolsTemplate;
extern const std::string_view kMistralToolsTemplate;
inline constexpr std::string_view kTemplateFileName = "chatml-tools.jinja";

// The embedded template for a model whose template cannot express tools: the ChatML one for an
// "<|im_start|>" template, the Mistral one for an "[INST]" template; none otherwise.
std::optional<std::string_view> pick_tool_template(const gguf::GgufInfo& info);

// Writes the template into `folder` (created when missing) as chatml-tools.jinja; the file's path.
std::expected<std::filesystem::path, std::string> write_chat_template(const std::filesystem::path& folder,
                                                                      std::string_view text);

// Whether the template in use (the embedded one chosen, else the model's own) has
// "[SYSTEM_PROMPT]": such models get their system text merged and a temperature of 0.05.
bool merges_system_prompt(const gguf::GgufInfo& info);

}  // namespace morvantix::ai::chat_templates
