#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cmachine
{
/** What one computer's plug-in host tells the others of its session: which
    object numbers its instances drive with "osc on", and a revision that
    grows with every change (a host counts it on from the time it started,
    so that a host started again is newer than it was). It travels in the TXT record of the computer's
    "_cmplugin._udp.local." service (RFC 6763, section 6), as three strings
    of at most 38 bytes, beside the record's other strings:

        txtvers=1
        rev=<revision, decimal>
        drive=<32 hexadecimal digits>

    Digit i (from 0) of drive holds objects 4i+1 to 4i+4, in its bits of
    value 1, 2, 4 and 8. The computer's name is its service's instance name. */
struct SessionAnnouncement
{
    static constexpr int highestObject = 128;

    std::uint32_t revision = 0;
    std::bitset<highestObject> driven; ///< bit n - 1 for object n

    bool drives (int objectNumber) const;
    void setDriven (int objectNumber, bool on);
    int highestDriven() const; ///< 0 when none

    bool operator== (const SessionAnnouncement& other) const { return revision == other.revision && driven == other.driven; }

    /** The TXT strings that carry it, each a key, "=" and a value. */
    std::vector<std::string> toTxtStrings() const;

    /** A TXT attribute as a browse hears it: its key and, unless the string
        had no "=", its value. */
    using Attribute = std::pair<std::string, std::optional<std::string>>;

    /** Reads the announcement from a record's attributes, in their order.
        As RFC 6763 asks, keys are compared without regard to case and only
        the first of a key counts; other keys are left alone. Nothing when
        the record carries no session of this version, or a value is not
        exactly as written above. */
    static std::optional<SessionAnnouncement> fromTxt (const std::vector<Attribute>& attributes);
};
} // namespace cmachine
