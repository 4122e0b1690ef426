#pragma once
// The display transforms of the program and their names: every plot axis, density grid,
// histogram and model scale maps its values through one of these.
//
// Each transform has its own header with its forward map (value to position or scaled value) and
// its inverse: linear.hpp, log.hpp, asinh.hpp, logicle.hpp and hyperlog.hpp. axis_mapping.hpp
// puts them on the unit scale of a plot axis.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvantix::transforms {

enum class Transform : std::uint8_t { Linear, Log, Logicle, Asinh, Hyperlog };

// The transform named "linear", "log", "logicle", "asinh" or "hyperlog" (exact, case-sensitive);
// none for any other name.
std::optional<Transform> parse_transform(std::string_view name);

// The transform of an axis whose scale is given by name: none, and any name that is not a
// transform's, mean Linear.
Transform axis_transform(const std::optional<std::string>& name);

// The name parse_transform reads back: "linear", "log", "logicle", "asinh" or "hyperlog".
std::string_view transform_name(Transform transform);

}  // namespace morvantix::transforms
