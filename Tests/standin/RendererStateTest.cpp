/*
 * Feeds OSC messages to a RendererState and checks what it stores, what it refuses and what it
 * reports back. Two parameterised suites take their rows from tables: a row pairs one message with
 * the object number and predicate, or with the refusal text, that apply() must lead to. The plain
 * tests after them cover requests, global values, the order of stateMessages() and positions set
 * without a message. Each test builds its own RendererState, so no row depends on what another one
 * stored.
 */
#include "RendererState.h"

#include <gtest/gtest.h>

#include <functional>

namespace cmachine::standin
{
namespace
{
using Kind = Applied::Kind;

// These makers also fix the type of the argument, and apply() tells the two types apart: f (1) is
// a float even though its literal is an int, and is refused where a switch expects i (1).
OscArgument f (float value) { return OscArgument::float32 (value); }
OscArgument i (std::int32_t value) { return OscArgument::int32 (value); }

// One message that must be accepted, and the object state it must leave behind.
struct StoreCase
{
    const char* what;
    OscMessage message;
    int objectNumber;
    // Looks only at the fields its message should set. The floats are compared exactly, so a store
    // that rounds or scales a value fails the row.
    std::function<bool (const ObjectState&)> holds;
};

// GoogleTest finds this overload through the type's namespace and names a failing row by its text
// instead of dumping the bytes of the struct.
void PrintTo (const StoreCase& row, std::ostream* out) { *out << row.what; }

class RendererStateStores : public ::testing::TestWithParam<StoreCase>
{};

TEST_P (RendererStateStores, WhatThePlugInSends)
{
    RendererState state;
    const auto applied = state.apply (GetParam().message);

    EXPECT_EQ (applied.kind, Kind::objectValue);
    EXPECT_EQ (applied.objectNumber, GetParam().objectNumber);
    // The predicate gets the state of the expected object, so a value filed under a neighbouring
    // number fails here even when the returned number is right.
    EXPECT_TRUE (GetParam().holds (state.object (GetParam().objectNumber)));
    EXPECT_TRUE (state.object (GetParam().objectNumber).inUse);
}

// The object number is the last part of the address. The layer rows carry two numbers:
// /layer/3/obj/level/7 must give layer 3 on object 7, and the value with it. Object 128 covers the
// upper end of the range.
INSTANTIATE_TEST_SUITE_P (Messages, RendererStateStores, ::testing::Values (
                                                             // clang-format off
    StoreCase { "position", { "/cm/plugin/obj/pos/xyz/7", { f (0.1f), f (0.2f), f (0.3f) } }, 7,
                [] (const ObjectState& o) { return o.position == std::array<float, 3> { 0.1f, 0.2f, 0.3f }; } },
    StoreCase { "position of the last object", { "/cm/plugin/obj/pos/xyz/128", { f (1.0f), f (0.0f), f (1.0f) } }, 128,
                [] (const ObjectState& o) { return o.position == std::array<float, 3> { 1.0f, 0.0f, 1.0f }; } },
    StoreCase { "layer level, with its layer", { "/cm/plugin/layer/3/obj/level/7", { f (-6.3f) } }, 7,
                [] (const ObjectState& o) { return o.layer == 3 && o.layerLevel == -6.3f; } },
    StoreCase { "layer switch, with its layer", { "/cm/plugin/layer/12/obj/on/1", { i (0) } }, 1,
                [] (const ObjectState& o) { return o.layer == 12 && o.layerOn == 0; } },
    StoreCase { "width", { "/cm/plugin/obj/render/width/2", { f (1.5f) } }, 2, [] (const ObjectState& o) { return o.width == 1.5f; } },
    StoreCase { "render mode", { "/cm/plugin/obj/render/mode/2", { i (2) } }, 2, [] (const ObjectState& o) { return o.renderMode == 2; } },
    StoreCase { "reverb level", { "/cm/plugin/rev/obj/level/2", { f (-20.0f) } }, 2, [] (const ObjectState& o) { return o.reverbLevel == -20.0f; } },
    StoreCase { "reverb switch", { "/cm/plugin/rev/obj/on/2", { i (0) } }, 2, [] (const ObjectState& o) { return o.reverbOn == 0; } },
    StoreCase { "curve", { "/cm/plugin/obj/curve/pos/2", { f (0.75f) } }, 2, [] (const ObjectState& o) { return o.curvePosition == 0.75f; } },
    StoreCase { "space", { "/cm/plugin/obj/space/2", { i (4) } }, 2, [] (const ObjectState& o) { return o.space == 4; } },
    StoreCase { "pairing", { "/cm/plugin/obj/pair/on/2", { i (1) } }, 2, [] (const ObjectState& o) { return o.pairOn == 1; } },
    StoreCase { "spread", { "/cm/plugin/obj/pair/spread/2", { f (0.5f) } }, 2, [] (const ObjectState& o) { return o.spread == 0.5f; } }));
// clang-format on

struct IgnoreCase
{
    // One message that must be refused, with the reason apply() has to give.
    const char* what;
    OscMessage message;
    // Compared as the full text, so a new wording in RendererState needs the same change in the
    // table.
    const char* reason;
};

void PrintTo (const IgnoreCase& row, std::ostream* out) { *out << row.what; }

class RendererStateIgnores : public ::testing::TestWithParam<IgnoreCase>
{};

TEST_P (RendererStateIgnores, AndChangesNothing)
{
    RendererState state;
    const auto applied = state.apply (GetParam().message);

    EXPECT_EQ (applied.kind, Kind::ignored);
    EXPECT_EQ (applied.reason, GetParam().reason);

    // Checks all objects, not just the one addressed: some rows name no valid object at all, and a
    // number such as 129 must not end up clamped or wrapped onto another object.
    for (int number = RendererState::firstObject; number <= RendererState::lastObject; ++number)
        EXPECT_FALSE (state.object (number).inUse) << number;

    // Compared with a freshly built GlobalState instead of a number, so the check follows the
    // default if that changes.
    EXPECT_EQ (state.globals().masterLevel, GlobalState().masterLevel);
}

// Each row breaks one rule only, so the expected reason does not depend on the order in which
// apply() makes its checks. Keep new rows that way: a message with both a bad object number and a
// wrong argument type would tie the test to that order.
INSTANTIATE_TEST_SUITE_P (Messages, RendererStateIgnores, ::testing::Values (
                                                              // clang-format off
    IgnoreCase { "object 0", { "/cm/plugin/obj/pos/xyz/0", { f (0), f (0), f (0) } }, "object 0 is outside 1..128" },
    IgnoreCase { "object 129, the partner of 128", { "/cm/plugin/obj/pos/xyz/129", { f (0), f (0), f (0) } }, "object 129 is outside 1..128" },
    IgnoreCase { "no object number", { "/cm/plugin/obj/pos/xyz", { f (0), f (0), f (0) } }, "not a renderer address" },
    IgnoreCase { "object number that is not decimal", { "/cm/plugin/obj/render/width/x2", { f (1) } }, "not a renderer address" },
    IgnoreCase { "signed object number", { "/cm/plugin/obj/render/width/+2", { f (1) } }, "not a renderer address" },
    IgnoreCase { "more after the object number", { "/cm/plugin/obj/render/width/2/3", { f (1) } }, "not a renderer address" },
    IgnoreCase { "two coordinates", { "/cm/plugin/obj/pos/xyz/1", { f (0), f (0) } }, "expects ,fff" },
    IgnoreCase { "float for a switch", { "/cm/plugin/rev/obj/on/2", { f (1) } }, "expects ,i" },
    IgnoreCase { "int for a level", { "/cm/plugin/rev/obj/level/2", { i (-20) } }, "expects ,f" },
    IgnoreCase { "request without its argument", { "/cm/plugin/obj/request/2", {} }, "expects ,i" },
    IgnoreCase { "layer 0", { "/cm/plugin/layer/0/obj/on/2", { i (1) } }, "layer 0 is outside 1..12" },
    IgnoreCase { "layer 13", { "/cm/plugin/layer/13/obj/level/2", { f (0) } }, "layer 13 is outside 1..12" },
    IgnoreCase { "layer message of another kind", { "/cm/plugin/layer/2/obj/mute/2", { i (1) } }, "not a renderer address" },
    IgnoreCase { "master level as int", { "/cm/plugin/master/level", { i (-12) } }, "expects ,f" },
    IgnoreCase { "master level below its address", { "/cm/plugin/master/level/2", { f (-12) } }, "not a renderer address" },
    IgnoreCase { "tempo as int", { "/cm/plugin/tempo", { i (120) } }, "expects ,f" },
    IgnoreCase { "another program's address", { "/synth/freq", { f (440) } }, "not a renderer address" }));
// clang-format on

TEST (RendererState, RequestNamesItsObjectAndTakesItIntoUse)
{
    // A request stores no value, yet it takes its object into use. Object 8 is checked as the
    // neighbour, which an index off by one would have marked instead.
    RendererState state;
    const auto applied = state.apply ({ "/cm/plugin/obj/request/9", { i (9) } });

    EXPECT_EQ (applied.kind, Kind::request);
    EXPECT_EQ (applied.objectNumber, 9);
    EXPECT_TRUE (state.object (9).inUse);
    EXPECT_FALSE (state.object (8).inUse);
}

TEST (RendererState, StoresTheGlobalValues)
{
    RendererState state;

    // The snapshot number travels as a float, 17.0, while the two on/off values are ints. Every
    // message must come back as globalValue before the stored fields are read below.
    for (const auto& message : std::vector<OscMessage> { { "/cm/plugin/master/level", { f (-12.0f) } },
                                                         // clang-format off
                                                         { "/cm/plugin/master/on", { i (1) } },
                                                         { "/cm/plugin/snapshot/num", { f (17.0f) } },
                                                         { "/cm/plugin/snapshot/rewrite", { i (1) } },
                                                         { "/cm/plugin/tempo", { f (98.5f) } } })
        // clang-format on
        EXPECT_EQ (state.apply (message).kind, Kind::globalValue) << message.address;

    EXPECT_EQ (state.globals().masterLevel, -12.0f);
    EXPECT_EQ (state.globals().masterOn, 1);
    EXPECT_EQ (state.globals().snapshotNumber, 17.0f);
    EXPECT_EQ (state.globals().snapshotRewrite, 1);
    EXPECT_EQ (state.globals().tempo, 98.5f);
}

TEST (RendererState, AFreshObjectReportsAFreshInstancesValues)
{
    // The order counts as well as the values, because the vectors are compared element by element.
    // A fresh object is on layer 1 and unpaired, so the list has eleven messages and no partner
    // position.
    const std::vector<OscMessage> expected {
        // clang-format off
        { "/cm/plugin/obj/pos/xyz/4", { f (0.5f), f (0.5f), f (0.5f) } },
        { "/cm/plugin/layer/1/obj/level/4", { f (0.0f) } },
        { "/cm/plugin/layer/1/obj/on/4", { i (1) } },
        { "/cm/plugin/obj/render/width/4", { f (1.0f) } },
        { "/cm/plugin/obj/render/mode/4", { i (0) } },
        { "/cm/plugin/rev/obj/level/4", { f (-84.0f) } },
        { "/cm/plugin/rev/obj/on/4", { i (1) } },
        { "/cm/plugin/obj/curve/pos/4", { f (0.0f) } },
        { "/cm/plugin/obj/space/4", { i (0) } },
        { "/cm/plugin/obj/pair/on/4", { i (0) } },
        { "/cm/plugin/obj/pair/spread/4", { f (1.0f) } },
        // clang-format on
    };

    // No message has named object 4 here, so the report must come from the defaults alone and must
    // not require the object to be in use.
    EXPECT_EQ (RendererState().stateMessages (4), expected);
}

TEST (RendererState, ReportsWhatWasStoredOnTheLayerLastNamed)
{
    // The switch arrives for layer 2 and the level for layer 3. An object holds one layer, the
    // last one named, so the 0 that was sent for layer 2 is reported under layer 3.
    RendererState state;
    state.apply ({ "/cm/plugin/layer/2/obj/on/5", { i (0) } });
    state.apply ({ "/cm/plugin/layer/3/obj/level/5", { f (-6.5f) } });
    state.apply ({ "/cm/plugin/obj/space/5", { i (3) } });
    const auto messages = state.stateMessages (5);

    // An assertion that ends the test, because the indexes below would read past the end of a
    // shorter list.
    ASSERT_EQ (messages.size(), 11u);
    // The indexes follow the order of the fresh report above: 1 is the layer level, 2 the layer
    // switch and 8 the space.
    EXPECT_EQ (messages[1], (OscMessage { "/cm/plugin/layer/3/obj/level/5", { f (-6.5f) } }));
    EXPECT_EQ (messages[2], (OscMessage { "/cm/plugin/layer/3/obj/on/5", { i (0) } }));
    EXPECT_EQ (messages[8], (OscMessage { "/cm/plugin/obj/space/5", { i (3) } }));
}

TEST (RendererState, APairedObjectReportsItsPartnersPositionLast)
{
    RendererState state;
    // The partner is the next object number, so pairing 5 brings in 6. Its position comes from
    // what was stored for object 6 itself, and is added as a twelfth message after the usual
    // eleven.
    state.apply ({ "/cm/plugin/obj/pair/on/5", { i (1) } });
    state.apply ({ "/cm/plugin/obj/pos/xyz/6", { f (0.1f), f (0.2f), f (0.3f) } });
    const auto messages = state.stateMessages (5);

    ASSERT_EQ (messages.size(), 12u);
    EXPECT_EQ (messages.back(), (OscMessage { "/cm/plugin/obj/pos/xyz/6", { f (0.1f), f (0.2f), f (0.3f) } }));
}

TEST (RendererState, TheLastObjectHasNoPartnerToReport)
{
    RendererState state;
    // The partner would be 129, which is outside 1..128, so the report stays at eleven messages
    // although pairing is on.
    state.apply ({ "/cm/plugin/obj/pair/on/128", { i (1) } });
    EXPECT_EQ (state.stateMessages (128).size(), 11u);
}

TEST (RendererState, AnimationMovesAcrossAndKeepsTheHeight)
{
    RendererState state;
    state.apply ({ "/cm/plugin/obj/pos/xyz/3", { f (0.1f), f (0.2f), f (0.9f) } });
    // Replaces the first two coordinates only: object 3 goes from 0.1, 0.2, 0.9 to 0.7, 0.8, 0.9.
    state.setHorizontalPosition (3, 0.7f, 0.8f);
    // Object 4 has had no message, so its height is the default 0.5. Moving it must also take it
    // into use.
    state.setHorizontalPosition (4, 0.6f, 0.4f);

    EXPECT_EQ (state.positionMessage (3), (OscMessage { "/cm/plugin/obj/pos/xyz/3", { f (0.7f), f (0.8f), f (0.9f) } }));
    EXPECT_EQ (state.positionMessage (4), (OscMessage { "/cm/plugin/obj/pos/xyz/4", { f (0.6f), f (0.4f), f (0.5f) } }));
    EXPECT_TRUE (state.object (4).inUse);
}
} // namespace
} // namespace cmachine::standin
