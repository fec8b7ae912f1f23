#pragma once

namespace cmachine
{

/** The codes that a writer posts to an instance's ChangeBoard. A code says what
    kind of thing changed, never the value: readers ask the processor for it. */
namespace ChangeCode
{
enum : int
{
    grabbedBall = 0,
    instanceList = 1,
    rendererAddress = 2,
    portsReset = 3,
    timerPeriod = 4,
    linkState = 5,
    objectIdentity = 6,
    identityReserved = 7,
    oscSwitch = 8,
    position1 = 9,
    position2 = 10,
    layerLevel = 11,
    width = 12,
    reverbLevel = 13,
    curvePosition = 14,
    snapshotNumber = 15,
    layerOn = 16,
    layerNumber = 17,
    pairOn = 18,
    reverbOn = 19,
    space = 20,
    spread = 21,
    coordinate = 22,
    renderMode = 23,
    masterLevel = 24,
    masterOn = 25,
    snapshotRewrite = 26,

    first = grabbedBall,
    last = snapshotRewrite
};

constexpr bool isValid (int code) noexcept { return code >= first && code <= last; }
} // namespace ChangeCode

/** Who made a change. A code posted by the host or the renderer link is not
    delivered to the consumer slot with the same number, which keeps echoes away. */
namespace ChangeSource
{
enum : int
{
    editor = 0,
    host = 1,
    link = 2
};

constexpr bool isValid (int source) noexcept { return source >= editor && source <= link; }
} // namespace ChangeSource

/** The readers of a ChangeBoard: the editor reads slots 0 and 1, the controller slot 2. */
namespace ConsumerSlot
{
enum : int
{
    editor = 0,
    editorSecondary = 1,
    controller = 2,

    count = 3
};
}

} // namespace cmachine
