#pragma once

#include "link/LinkRouter.h"

namespace cmachine
{

/** Which instances a report moves, and how: the rules the controller applies
    to what every link heard, whichever protocol it came in.

    - A report for every instance (the master values) writes into each.
    - A report for an object writes into the instances with its number, and a
      position also moves the pair partner of the instance whose number is
      one below, while that instance's pair is on.
    - A layer value writes only into an instance on that layer.
    - The echo rules guard an instance's own values (not its partner's): the
      peer echoing what the instance just sent, its link switched off, or a
      change of the same kind that waits to be sent each win over the report.

    Call with the link lock held: it reads the instances' values and boards. */
namespace ReportRules
{
/** The echo rules: whether a report of this kind of change may be written
    into the instance now. */
bool takesReport (const CPlugin& instance, int code);

/** Adds the writes of the report into the instances. */
void chooseWrites (const InstanceList& instances, const ObjectReport& report, ParameterWrites& writes);
} // namespace ReportRules

} // namespace cmachine
