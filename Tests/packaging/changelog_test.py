#!/usr/bin/python3
"""The changelog reader: when the newest release agrees with the build's
version text, what it refuses, and the Debian changelog it writes."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "Tools"))

import changelog  # noqa: E402

VERSION_TEXT = "2.0.1.20231219"

TWO_RELEASES = """# Changelog

## Unreleased

- Something for later.

## 2.0.1 - 2023-12-19

- Packages for Linux
  and Windows.
- A second change.

## 2.0.0 - 2023-06-01

- The first release.
"""


class CheckTest(unittest.TestCase):
    def test_accepts_only_a_newest_release_that_the_version_text_names(self):
        cases = [
            # (situation, changelog text, accepted)
            ("unreleased changes above the matching release", TWO_RELEASES, True),
            ("the matching release alone", "## 2.0.1 - 2023-12-19\n- A change.\n", True),
            ("the version was raised but no release added", "## 2.0.0 - 2023-12-19\n- A change.\n", False),
            ("the release was added below an older one",
             "## 2.0.0 - 2023-06-01\n- Old.\n\n## 2.0.1 - 2023-12-19\n- New.\n", False),
            ("a newer release than the version text", "## 2.0.2 - 2023-12-19\n- Next.\n" + TWO_RELEASES, False),
            ("the release's date differs from the version text's",
             "## 2.0.1 - 2023-12-18\n- A change.\n", False),
            ("only unreleased changes", "## Unreleased\n- Something.\n", False),
            ("no heading at all", "# Changelog\n", False),
            ("a release heading without a date", "## 2.0.1\n- A change.\n", False),
            ("a release with a date that does not exist", "## 2.0.1 - 2023-02-30\n- A change.\n", False),
            ("a release that lists no change", "## 2.0.1 - 2023-12-19\n\n## 2.0.0 - 2023-06-01\n- Old.\n", False),
        ]
        for situation, text, accepted in cases:
            with self.subTest(situation):
                if accepted:
                    changelog.check(text, VERSION_TEXT)
                else:
                    with self.assertRaises(changelog.ChangelogError):
                        changelog.check(text, VERSION_TEXT)

    def test_refuses_a_version_text_without_its_date_field(self):
        for version_text in ["2.0.1", "2.0.1.2023121", "v2.0.1.20231219"]:
            with self.subTest(version_text), self.assertRaises(changelog.ChangelogError):
                changelog.check(TWO_RELEASES, version_text)


class DebianChangelogTest(unittest.TestCase):
    def test_writes_every_release_newest_first_and_leaves_unreleased_out(self):
        expected = """corvanth-ruvirev (2.0.1) stable; urgency=medium

  * Packages for Linux and Windows.
  * A second change.

 -- Brenlow <support@brenlow.example>  Tue, 19 Dec 2023 00:00:00 +0000

corvanth-ruvirev (2.0.0) stable; urgency=medium

  * The first release.

 -- Brenlow <support@brenlow.example>  Thu, 01 Jun 2023 00:00:00 +0000
"""
        written = changelog.debian_changelog(TWO_RELEASES, "corvanth-ruvirev", "Brenlow <support@brenlow.example>")
        self.assertEqual(written, expected)

    def test_wraps_long_items_within_the_line_length_debian_allows(self):
        text = "## 2.0.1 - 2023-12-19\n- " + " ".join(["word"] * 60) + "\n"
        lines = changelog.debian_changelog(text, "p", "M <m@example.org>").splitlines()
        items = [line for line in lines if line.startswith("  ")]
        self.assertGreater(len(items), 1)
        self.assertTrue(items[0].startswith("  * word"))
        self.assertTrue(all(line.startswith("    word") for line in items[1:]))
        self.assertLessEqual(max(len(line) for line in lines), 80)


if __name__ == "__main__":
    unittest.main()
