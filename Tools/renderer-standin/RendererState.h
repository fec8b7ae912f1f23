#pragma once

#include "OscMessage.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace cmachine::standin
{
/** What the renderer knows about one sound object. A fresh object holds the
    values of a fresh plug-in instance, so that answering the first request of
    a new instance leaves it where it is. */
struct ObjectState
{
    std::array<float, 3> position { 0.5f, 0.5f, 0.5f };
    int layer = 1;
    float layerLevel = 0.0f;
    int layerOn = 1;
    float width = 1.0f;
    int renderMode = 0;
    float reverbLevel = -84.0f;
    int reverbOn = 1;
    float curvePosition = 0.0f;
    int space = 0;
    int pairOn = 0;
    float spread = 1.0f;
    bool inUse = false; ///< some message named it, or it is animated
};

/** Values that belong to no object. */
struct GlobalState
{
    float masterLevel = -84.0f;
    int masterOn = 0;
    float snapshotNumber = 1.0f;
    int snapshotRewrite = 0;
    std::optional<float> tempo;
};

/** What one message meant to the renderer. */
struct Applied
{
    enum class Kind
    {
        objectValue, ///< a value of objectNumber was stored
        request,     ///< objectNumber's state was asked for
        globalValue, ///< a master, snapshot or tempo value was stored
        ignored      ///< nothing changed; reason tells why
    };

    Kind kind = Kind::ignored;
    int objectNumber = 0;
    std::string reason;
};

/** The state of objects 1 to 128 and the global values, kept the way the
    renderer keeps them: written by the plug-ins' messages, read back as the
    messages a renderer reports with. */
class RendererState
{
public:
    static constexpr int firstObject = 1;
    static constexpr int lastObject = 128;

    /** Stores what a plug-in sent. Addresses must match exactly, with the
        argument types the plug-in uses; anything else is ignored. */
    Applied apply (const OscMessage& message);

    /** Every value of the object as the renderer reports it: position, layer
        level and switch, width, render mode, reverb level and switch, curve,
        space, pairing and spread; with pairing on, the partner's position too. */
    std::vector<OscMessage> stateMessages (int objectNumber) const;

    OscMessage positionMessage (int objectNumber) const;

    /** Moves the object in the horizontal plane, keeping its height. */
    void setHorizontalPosition (int objectNumber, float x, float y);

    const ObjectState& object (int objectNumber) const;
    const GlobalState& globals() const { return globalValues; }

    static bool isObjectNumber (int number) { return number >= firstObject && number <= lastObject; }

private:
    /** The object for writing; it counts as in use from now on. */
    ObjectState& use (int objectNumber);
    Applied applyObjectMessage (const OscMessage& message);
    Applied applyLayerMessage (const OscMessage& message);
    Applied applyGlobalMessage (const OscMessage& message);

    std::array<ObjectState, lastObject> objects {};
    GlobalState globalValues;
};
} // namespace cmachine::standin
