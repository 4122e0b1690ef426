/*
 * Decides from the text of a GGUF model's own chat template whether it can express tool calls, and
 * supplies a replacement when it cannot. tool_template_support classifies the template,
 * pick_tool_template chooses a replacement from that result, and merges_system_prompt repeats the
 * choice to know which text is really in use. write_chat_template is independent of the choice and
 * stores whatever text it is given. The two raw strings are Jinja programs: their literals and
 * white-space control shape the prompt the model reads, so even a changed line break alters it.
 * The functions keep no state besides these constants.
 */
#include "app/ai/engine/chat_templates.hpp"

#include <fmt/format.h>

#include "app/data/file_io.hpp"
#include "core/common/error.hpp"

namespace morvantix::ai::chat_templates {

// The ChatML form of tool calling (the structure of Qwen2.5's template), except that without a
// system message no system text is written at all.
const std::string_view kChatmlToolsTemplate =
    R"JINJA({#- Tool-calling ChatML template written by Morvantix FCS for models whose own template has no
    tool calls. Tools are listed in the system turn; each call comes back between <tool_call>
    tags, each result goes to the model between <tool_response> tags. Without a system message
    no system text is added. -#}
{%- if tools %}
    {{- '<|im_start|>system\n' }}
    {%- if messages[0]['role'] == 'system' %}
        {{- messages[0]['content'] + '\n\n' }}
    {%- endif %}
    {{- "# Tools\n\nYou may call one or more functions to assist with the user query.\n\nYou are provided with function signatures within <tools></tools> XML tags:\n<tools>" }}
    {%- for tool in tools %}
        {{- "\n" }}
        {{- tool | tojson }}
    {%- endfor %}
    {{- "\n</tools>\n\nFor each function call, return a json object with function name and arguments within <tool_call></tool_call> XML tags:\n<tool_call>\n{\"name\": <function-name>, \"arguments\": <args-json-object>}\n</tool_call><|im_end|>\n" }}
{%- else %}
    {%- if messages[0]['role'] == 'system' %}
        {{- '<|im_start|>system\n' + messages[0]['content'] + '<|im_end|>\n' }}
    {%- endif %}
{%- endif %}
{%- for message in messages %}
    {%- if (message.role == "user") or (message.role == "system" and not loop.first) or (message.role == "assistant" and not message.tool_calls) %}
        {{- '<|im_start|>' + message.role + '\n' + message.content + '<|im_end|>' + '\n' }}
    {%- elif message.role == "assistant" %}
        {{- '<|im_start|>' + message.role }}
        {%- if message.content %}
            {{- '\n' + message.content }}
        {%- endif %}
        {%- for tool_call in message.tool_calls %}
            {%- if tool_call.function is defined %}
                {%- set tool_call = tool_call.function %}
            {%- endif %}
            {{- '\n<tool_call>\n{"name": "' }}
            {{- tool_call.name }}
            {{- '", "arguments": ' }}
            {{- tool_call.arguments | tojson }}
            {{- '}\n</tool_call>' }}
        {%- endfor %}
        {{- '<|im_end|>\n' }}
    {%- elif message.role == "tool" %}
        {%- if (loop.index0 == 0) or (messages[loop.index0 - 1].role != "tool") %}
            {{- '<|im_start|>user' }}
        {%- endif %}
        {{- '\n<tool_response>\n' }}
        {{- message.content }}
        {{- '\n</tool_response>' }}
        {%- if loop.last or (messages[loop.index0 + 1].role != "tool") %}
            {{- '<|im_end|>\n' }}
        {%- endif %}
    {%- endif %}
{%- endfor %}
{%- if add_generation_prompt %}
    {{- '<|im_start|>assistant\n' }}
{%- endif %}
)JINJA";

// The chat template of Mistral 7B Instruct v0.3 with tool calling, unchanged behind this comment.
const std::string_view kMistralToolsTemplate =
    R"JINJA({#- Tool-calling template written by Morvantix FCS for [INST]-style models whose own template has
    no tool calls: the published Mistral 7B Instruct v0.3 template. Tools are listed before the
    last user message; calls come back after [TOOL_CALLS], results go in [TOOL_RESULTS]. -#}
{%- if messages[0]["role"] == "system" %}
    {%- set system_message = messages[0]["content"] %}
    {%- set loop_messages = messages[1:] %}
{%- else %}
    {%- set loop_messages = messages %}
{%- endif %}
{%- if not tools is defined %}
    {%- set tools = none %}
{%- endif %}
{%- set user_messages = loop_messages | selectattr("role", "equalto", "user") | list %}

{#- This block checks for alternating user/assistant messages, skipping tool calling messages #}
{%- set ns = namespace() %}
{%- set ns.index = 0 %}
{%- for message in loop_messages %}
    {%- if not (message.role == "tool" or message.role == "tool_results" or (message.tool_calls is defined and message.tool_calls is not none)) %}
        {%- if (message["role"] == "user") != (ns.index % 2 == 0) %}
            {{- raise_exception("After the optional system message, conversation roles must alternate user/assistant/user/assistant/...") }}
        {%- endif %}
        {%- set ns.index = ns.index + 1 %}
    {%- endif %}
{%- endfor %}

{{- bos_token }}
{%- for message in loop_messages %}
    {%- if message["role"] == "user" %}
        {%- if tools is not none and (message == user_messages[-1]) %}
            {{- "[AVAILABLE_TOOLS] [" }}
            {%- for tool in tools %}
                {%- set tool = tool.function %}
                {{- '{"type": "function", "function": {' }}
                {%- for key, val in tool.items() if key != "return" %}
                    {%- if val is string %}
                        {{- '"' + key + '": "' + val + '"' }}
                    {%- else %}
                        {{- '"' + key + '": ' + val|tojson }}
                    {%- endif %}
                    {%- if not loop.last %}
                        {{- ", " }}
                    {%- endif %}
                {%- endfor %}
                {{- "}}" }}
                {%- if not loop.last %}
                    {{- ", " }}
                {%- else %}
                    {{- "]" }}
                {%- endif %}
            {%- endfor %}
            {{- "[/AVAILABLE_TOOLS]" }}
            {%- endif %}
        {%- if loop.last and system_message is defined %}
            {{- "[INST] " + system_message + "\n\n" + message["content"] + "[/INST]" }}
        {%- else %}
            {{- "[INST] " + message["content"] + "[/INST]" }}
        {%- endif %}
    {%- elif message.tool_calls is defined and message.tool_calls is not none %}
        {{- "[TOOL_CALLS] [" }}
        {%- for tool_call in message.tool_calls %}
            {%- set out = tool_call.function|tojson %}
            {{- out[:-1] }}
            {%- if not tool_call.id is defined or tool_call.id|length != 9 %}
                {{- raise_exception("Tool call IDs should be alphanumeric strings with length 9!") }}
            {%- endif %}
            {{- ', "id": "' + tool_call.id + '"}' }}
            {%- if not loop.last %}
                {{- ", " }}
            {%- else %}
                {{- "]" + eos_token }}
            {%- endif %}
        {%- endfor %}
    {%- elif message["role"] == "assistant" %}
        {{- " " + message["content"]|trim + eos_token}}
    {%- elif message["role"] == "tool_results" or message["role"] == "tool" %}
        {%- if message.content is defined and message.content.content is defined %}
            {%- set content = message.content.content %}
        {%- else %}
            {%- set content = message.content %}
        {%- endif %}
        {{- '[TOOL_RESULTS] {"content": ' + content|string + ", " }}
        {%- if not message.tool_call_id is defined or message.tool_call_id|length != 9 %}
            {{- raise_exception("Tool call IDs should be alphanumeric strings with length 9!") }}
        {%- endif %}
        {{- '"call_id": "' + message.tool_call_id + '"}[/TOOL_RESULTS]' }}
    {%- else %}
        {{- raise_exception("Only user and assistant roles are supported, with the exception of an initial optional system message!") }}
    {%- endif %}
{%- endfor %}
)JINJA";

// Classifies by plain substring search, without parsing the Jinja source, so the words count
// wherever they stand, even inside a template comment. A missing template is kept apart from one
// without tools because only the latter is replaced by pick_tool_template.
ToolTemplateSupport tool_template_support(const gguf::GgufInfo& info) {
  if (!info.chat_template) return ToolTemplateSupport::NoTemplate;
  const std::string& text = *info.chat_template;
  // Both words are searched because "tool_calls" does not contain "tools". A template that only
  // replays message.tool_calls, without listing the tools, therefore still counts as one with
  // tools.
  if (text.find("tools") == std::string::npos && text.find("tool_calls") == std::string::npos) {
    return ToolTemplateSupport::WithoutTools;
  }
  return ToolTemplateSupport::WithTools;
}

// The returned view refers to one of the constants above, which last as long as the program, so
// the caller has nothing to keep alive or free.
std::optional<std::string_view> pick_tool_template(const gguf::GgufInfo& info) {
  // This test also protects the searches below: WithoutTools is returned only when chat_template
  // holds a value, so it can be dereferenced without another check. A model with no template, or
  // with one that handles tools, gets no replacement.
  if (tool_template_support(info) != ToolTemplateSupport::WithoutTools) return std::nullopt;
  // ChatML is tested first, so a template holding both markers gets this form. It gathers
  // consecutive tool results in a single user turn: two tool messages in a row give one
  // <|im_start|>user, two <tool_response> blocks and one <|im_end|>.
  if (info.chat_template->find("<|im_start|>") != std::string::npos) return kChatmlToolsTemplate;
  // This form is stricter about the history it renders. It raises an exception unless user and
  // assistant messages alternate, tool messages and tool calls aside, and unless each tool call
  // and each tool result carries an id of exactly 9 characters. It also lists the tools only in
  // front of the last user message.
  if (info.chat_template->find("[INST]") != std::string::npos) return kMistralToolsTemplate;
  // A template with neither marker belongs to another prompt format. Neither replacement would
  // produce the turn markers it uses, so none is offered.
  return std::nullopt;
}

// Failures of both steps come back as text for the caller to show. When the write fails, a folder
// created just before is left in place.
std::expected<std::filesystem::path, std::string> write_chat_template(const std::filesystem::path& folder,
                                                                      std::string_view text) {
  std::error_code ec;
  // The error_code overload reports a failure through ec instead of throwing. Its return value is
  // no use as a test, because it is also false when the folder already exists, which is fine here.
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(fmt::format("could not create chat-template directory: {}", os_error_text(ec)));
  // The file name is the same for every template, the Mistral one included. A second template
  // written to the same folder goes to the same path, so two that are needed at once must have
  // separate folders.
  const auto file = folder / kTemplateFileName;
  if (auto written = app::write_whole_file(file.string(), text); !written) {
    return std::unexpected(fmt::format("could not write chat template: {}", written.error()));
  }
  // The path is built on folder as given, so a relative folder yields a relative path.
  return file;
}

bool merges_system_prompt(const gguf::GgufInfo& info) {
  // Without a template of its own the model gets no replacement either, and the dereference
  // further down would then read an empty optional.
  if (!info.chat_template) return false;
  // The replacement has to be considered first because it hides the model's own text. Neither
  // embedded template contains the marker, so the answer can be true only for a model that keeps
  // its own. An "[INST]" template with "[SYSTEM_PROMPT]" gives true if it mentions tools, but
  // false if it does not, as the Mistral replacement is then in use.
  const auto embedded = pick_tool_template(info);
  // Both branches are views, so no template is copied; the second one points into info, which
  // outlives this call.
  const std::string_view tested = embedded ? *embedded : std::string_view(*info.chat_template);
  return tested.find("[SYSTEM_PROMPT]") != std::string_view::npos;
}

}  // namespace morvantix::ai::chat_templates
