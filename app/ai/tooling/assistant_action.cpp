/*
 * Turns a workspace action into key-ordered JSON by walking kAssistantActionKinds at compile time.
 * The kind matching the variant's held type writes its tag and then its fields in table order,
 * with a value_json overload picked by each field's type.
 */
#include "app/ai/tooling/assistant_action.hpp"

namespace morvantix::ai {

namespace {

json::OrderedJson value_json(const ProposedGate& definition) {
  // The replace handler writes invalid UTF-8 as U+FFFD, where the JSON library's default would
  // throw and lose the whole action.
  return json::OrderedJson::parse(to_json(definition).dump(-1, ' ', false, json::Json::error_handler_t::replace));
}
json::OrderedJson value_json(std::uint64_t index) { return index; }
json::OrderedJson value_json(const std::string& text) { return text; }
json::OrderedJson value_json(const std::optional<bool>& flag) { return *flag; }  // written only when set
json::OrderedJson value_json(bool flag) { return flag; }

template <class Kind, class Action>
void write_fields(const Kind& kind, const Action& action, json::OrderedJson& out) {
  out["type"] = kind.type;
  std::apply(
      [&](const auto&... field) {
        const auto put = [&](const auto& f) {
          const auto& value = action.*f.member;
          if constexpr (std::remove_cvref_t<decltype(f)>::value == ActionValue::FlagOrAbsent) {
            // Leaving here omits the key and keeps value_json from dereferencing an empty
            // optional.
            if (!value) return;
          }
          out[std::string(f.key)] = value_json(value);
        };
        (put(field), ...);
      },
      kind.fields);
}

}  // namespace

json::OrderedJson to_json(const AssistantAction& action) {
  json::OrderedJson out = json::OrderedJson::object();
  std::apply(
      [&](const auto&... kind) {
        const auto write = [&](const auto& k) {
          using Action = typename std::remove_cvref_t<decltype(k)>::Type;
          if (const Action* a = std::get_if<Action>(&action)) write_fields(k, *a, out);
        };
        (write(kind), ...);
      },
      kAssistantActionKinds);
  return out;
}

}  // namespace morvantix::ai
