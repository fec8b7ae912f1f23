/*
 * Joins SRV answers with address records, whichever comes first, until take hands over the result.
 * Each side searches what the other has stored. There is no lock here, so callers must keep calls
 * from overlapping.
 */
#include "discovery/FoundRemotes.h"

#include "discovery/DnsName.h"

#include <algorithm>

namespace cmachine
{
void FoundRemotes::addAnswer (const AnswerLine& answer)
{
    // The line holds the label as escaped text; the entry holds its bytes.
    RemoteEntry entry { unescapeText (answer.instance), answer.address, answer.port, {} };

    // The target is not compared: an answer that differs only there is dropped, and the first
    // target stays.
    const auto heardBefore = std::any_of (remotes.begin(), remotes.end(), [&] (const Found& found) {
        return found.entry.name == entry.name && found.entry.address == entry.address && found.entry.port == entry.port;
    });

    if (heardBefore || remotes.size() >= maxRemotes)
        return;

    remotes.push_back ({ std::move (entry), answer.target });

    for (const auto& record : waitingAddresses)
        if (belongsTo (record, remotes.back()))
            attach (record, remotes.back());
}

void FoundRemotes::addHostAddress (const HostAddressLine& record)
{
    for (auto& found : remotes)
        if (belongsTo (record, found))
            attach (record, found);

    // An address record may come before the SRV record it belongs to.
    if (waitingAddresses.size() < maxWaitingAddresses)
        waitingAddresses.push_back (record);
}

std::vector<RemoteEntry> FoundRemotes::take()
{
    std::vector<RemoteEntry> entries;

    for (auto& found : remotes)
        entries.push_back (std::move (found.entry));

    // Waiting records go too, so none of them attaches to an answer heard after this report.
    remotes.clear();
    waitingAddresses.clear();
    return entries;
}

bool FoundRemotes::belongsTo (const HostAddressLine& record, const Found& found)
{
    // Matching the sender keeps one host's records from adding addresses to another host's entry
    // with the same target name.
    return record.sender == found.entry.address && sameDnsName (record.owner, found.target);
}

void FoundRemotes::attach (const HostAddressLine& record, Found& found)
{
    auto& addresses = found.entry.hostAddresses;

    // Waiting records are stored without a check for repeats, so duplicates are stopped here.
    if (addresses.size() < maxAddressesPerRemote && std::find (addresses.begin(), addresses.end(), record.address) == addresses.end())
        addresses.push_back (record.address);
}
} // namespace cmachine
