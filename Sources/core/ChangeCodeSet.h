#pragma once

#include "core/ChangeCode.h"

#include <cstdint>
#include <initializer_list>
#include <limits>

namespace cmachine
{

/** A set of change codes, held in one machine word so that it can be copied,
    filled and tested on any thread without allocating. */
class ChangeCodeSet
{
public:
    constexpr ChangeCodeSet() noexcept = default;

    constexpr ChangeCodeSet (std::initializer_list<int> codes) noexcept
    {
        for (auto code : codes)
            insert (code);
    }

    static constexpr ChangeCodeSet range (int firstCode, int lastCode) noexcept
    {
        ChangeCodeSet result;

        for (auto code = firstCode; code <= lastCode; ++code)
            result.insert (code);

        return result;
    }

    constexpr void insert (int code) noexcept
    {
        if (ChangeCode::isValid (code))
            bits |= bitFor (code);
    }

    constexpr void erase (int code) noexcept
    {
        if (ChangeCode::isValid (code))
            bits &= ~bitFor (code);
    }

    constexpr bool contains (int code) const noexcept
    {
        return ChangeCode::isValid (code) && (bits & bitFor (code)) != 0;
    }

    constexpr bool intersects (const ChangeCodeSet& other) const noexcept { return (bits & other.bits) != 0; }

    constexpr ChangeCodeSet intersection (const ChangeCodeSet& other) const noexcept
    {
        ChangeCodeSet result;
        result.bits = bits & other.bits;
        return result;
    }

    constexpr ChangeCodeSet united (const ChangeCodeSet& other) const noexcept
    {
        ChangeCodeSet result;
        result.bits = bits | other.bits;
        return result;
    }

    constexpr ChangeCodeSet without (const ChangeCodeSet& other) const noexcept
    {
        ChangeCodeSet result;
        result.bits = bits & ~other.bits;
        return result;
    }

    constexpr bool isEmpty() const noexcept { return bits == 0; }
    constexpr void clear() noexcept { bits = 0; }
    constexpr bool operator== (const ChangeCodeSet& other) const noexcept { return bits == other.bits; }
    constexpr bool operator!= (const ChangeCodeSet& other) const noexcept { return bits != other.bits; }

    /** Calls the function with every code of the set, in ascending order. */
    template <typename Function>
    void forEach (Function&& function) const
    {
        for (auto code = int { ChangeCode::first }; code <= ChangeCode::last; ++code)
            if (contains (code))
                function (code);
    }

private:
    using Word = std::uint32_t;
    static_assert (ChangeCode::first >= 0 && ChangeCode::last < std::numeric_limits<Word>::digits,
                   "every change code has a bit of the set's word");

    static constexpr Word bitFor (int code) noexcept { return Word { 1 } << code; }

    Word bits = 0;
};

/** Codes of the link state: address changed, timer period set, link alive or not. */
inline constexpr ChangeCodeSet LinkCodes { ChangeCode::rendererAddress, ChangeCode::timerPeriod, ChangeCode::linkState };

/** Codes of the object's identity: object number, the reserved identity code, OSC switch. */
inline constexpr ChangeCodeSet IdentityCodes { ChangeCode::objectIdentity, ChangeCode::identityReserved, ChangeCode::oscSwitch };

/** Codes of the object's values, from the OSC switch to the snapshot rewrite. */
inline constexpr ChangeCodeSet ValueCodes = ChangeCodeSet::range (ChangeCode::oscSwitch, ChangeCode::snapshotRewrite);

} // namespace cmachine
