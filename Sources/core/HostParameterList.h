#pragma once

#include <array>

namespace cmachine
{

/** The fixed positions of the object's 24 host parameters. A parameter's id is
    its index written with two digits ("00" to "23"). */
namespace ParameterIndex
{
enum : int
{
    // clang-format off
        x, y, z,
        objectNumber,
        layerNumber,
        layerLevel,
        layerOn,
        width,
        renderMode,
        reverbLevel,
        reverbOn,
        curvePosition,
        oscOn,
        space,
        pairOn,
        spread,
        coordinate,
        masterLevel,
        masterOn,
        snapshotRewrite,
        snapshotNumber,
        x2, y2, z2,

        count
    // clang-format on
};

constexpr bool isValid (int index) noexcept { return index >= 0 && index < count; }
} // namespace ParameterIndex

enum class ParameterKind
{
    floating, ///< CAudioParameterFloat
    twoState, ///< CAudioParameterInt, always 0..1
    choice    ///< CAudioParameterChoice
};

/** When a host notification of the parameter becomes a change code. */
enum class PostRule
{
    // clang-format off
    whenChanged,                  ///< the value differs from the one before
    always,                       ///< every notification, even with the same value
    whenNotifiedValueChanged,     ///< the notified value, made plain, differs from the one before
    skipThreeThenWhenNotifiedValueChanged  ///< the first three notifications are swallowed
    // clang-format on
};

struct HostParameterInfo
{
    // clang-format off
    const char* id;
    const char* name;
    ParameterKind kind;
    float start, end, interval, defaultValue;
    std::array<const char*, 5> choices;   ///< the choice texts, null after the last
    int changeCode;
    PostRule postRule;
    // clang-format on
};

/** The row of the host parameter list at the given index (0 to 23). */
const HostParameterInfo& getHostParameterInfo (int index);

} // namespace cmachine
