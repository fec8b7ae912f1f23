#!/usr/bin/python3
"""Reads CHANGELOG.md, the one list of what changed in each release.

  changelog.py check CHANGELOG.md VERSION_TEXT
      fails unless the newest release is the one the build's version text
      a.b.c.YYYYMMDD names: heading "## a.b.c - YYYY-MM-DD"
  changelog.py debian CHANGELOG.md PACKAGE MAINTAINER
      prints the releases as a Debian changelog (newest first)

A release is a heading "## a.b.c - YYYY-MM-DD" followed by items, each a line
"- text" that indented lines continue. A heading "## Unreleased" holds what the
next release will bring and is not a release. Any other second-level heading is
an error, so that a mistyped release is not silently skipped.
"""

import datetime
import email.utils
import re
import sys
import textwrap
from dataclasses import dataclass, field

RELEASE_HEADING = re.compile(r"^## (?P<version>\d+\.\d+\.\d+) - (?P<date>\d{4}-\d{2}-\d{2})$")
UNRELEASED_HEADING = "## Unreleased"
VERSION_TEXT = re.compile(r"^(?P<version>\d+\.\d+\.\d+)\.(?P<date>\d{8})$")


class ChangelogError(Exception):
    pass


@dataclass
class Release:
    version: str
    date: datetime.date
    items: list = field(default_factory=list)


def parse_date(text, where):
    try:
        return datetime.datetime.strptime(text, "%Y-%m-%d").date()
    except ValueError:
        raise ChangelogError(f"{where}: {text} is not a date") from None


def read_releases(text):
    """The releases, in the file's order (newest first)."""
    releases = []
    current = None  # the release whose items are being read, or None

    for number, line in enumerate(text.splitlines(), start=1):
        where = f"line {number}"

        if line.startswith("## "):
            heading = RELEASE_HEADING.match(line.rstrip())
            if heading:
                current = Release(heading["version"], parse_date(heading["date"], where))
                releases.append(current)
            elif line.rstrip() == UNRELEASED_HEADING:
                current = None
            else:
                raise ChangelogError(f'{where}: "{line}" is neither "## a.b.c - YYYY-MM-DD" nor "{UNRELEASED_HEADING}"')
        elif current is not None and line.startswith("- "):
            current.items.append(line[2:].strip())
        elif current is not None and line.startswith(" ") and line.strip() and current.items:
            current.items[-1] += " " + line.strip()

    for release in releases:
        if not release.items:
            raise ChangelogError(f"release {release.version} lists no change")

    return releases


def check(text, version_text):
    """Raises ChangelogError unless the newest release is the one version_text names."""
    expected = VERSION_TEXT.match(version_text)
    if not expected:
        raise ChangelogError(f"the version text {version_text} is not a.b.c.YYYYMMDD")

    releases = read_releases(text)
    if not releases:
        raise ChangelogError("no release is listed")

    newest = releases[0]
    expected_date = datetime.datetime.strptime(expected["date"], "%Y%m%d").date()
    if (newest.version, newest.date) != (expected["version"], expected_date):
        raise ChangelogError(
            f"the newest release is {newest.version} of {newest.date}, "
            f"but the version text {version_text} names {expected['version']} of {expected_date}"
        )


def debian_changelog(text, package, maintainer):
    stanzas = []
    for release in read_releases(text):
        items = "\n".join(
            textwrap.fill(item, width=78, initial_indent="  * ", subsequent_indent="    ") for item in release.items
        )
        when = datetime.datetime.combine(release.date, datetime.time(), tzinfo=datetime.timezone.utc)
        stanzas.append(
            f"{package} ({release.version}) stable; urgency=medium\n\n{items}\n\n"
            f" -- {maintainer}  {email.utils.format_datetime(when)}\n"
        )
    return "\n".join(stanzas)


def main(arguments):
    try:
        if len(arguments) == 3 and arguments[0] == "check":
            with open(arguments[1], encoding="utf-8") as changelog:
                check(changelog.read(), arguments[2])
            return 0
        if len(arguments) == 4 and arguments[0] == "debian":
            with open(arguments[1], encoding="utf-8") as changelog:
                sys.stdout.write(debian_changelog(changelog.read(), arguments[2], arguments[3]))
            return 0
    except ChangelogError as error:
        print(f"{arguments[1]}: {error}", file=sys.stderr)
        return 1

    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
