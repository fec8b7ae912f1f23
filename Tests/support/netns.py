"""The network namespaces of every scenario script: hosts on one link, made
for one run with names unique to it, and removed at the end, whatever
happens. Two hosts share a veth pair; three or more are joined by a bridge in
a namespace of its own, as computers on one switch. Nothing sent inside them
reaches another network.

    sys.path.insert(0, <this directory>)
    from netns import Namespaces, ScenarioFailed, check, sh

    with Namespaces("cmd", ("peer", "10.231.0.1"), ("plugin", "10.231.0.2")) as net:
        net.spawn(net.peer, [...])        # namespace of the role "peer"
        net.run(net.plugin, [...])        # its output; a failure raises ScenarioFailed
        net.plugin_link                   # the role's interface on the link

Making namespaces needs root; scripts exit with SKIP when they are not.
"""

import os
import re
import subprocess
import time

SKIP = 77
# Suffixes of the hosts' namespaces and of their interfaces, in role order.
NAMESPACE_SUFFIXES = "pqrstuvwxyz"
LINK_SUFFIXES = "abcdefghijk"


class ScenarioFailed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise ScenarioFailed(message)


def sh(argv, timeout=30, stdin_text=None):
    """Runs a command to its end and returns its output; a failure raises ScenarioFailed."""
    result = subprocess.run(argv, input=stdin_text, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            timeout=timeout)
    if result.returncode != 0:
        raise ScenarioFailed("%s failed: %s" % (" ".join(argv), result.stderr.strip()))
    return result.stdout


class Namespaces:
    """One namespace per role, each with loopback up and one interface on the
    shared link with the role's IPv4 address (a /24). With ready_ipv6,
    duplicate address detection is off and every host has its IPv6
    link-local address before the scenario starts. Processes spawned through
    it are killed on exit."""

    def __init__(self, tag, *roles, ready_ipv6=False):
        if not 2 <= len(roles) <= len(NAMESPACE_SUFFIXES):
            raise ValueError("between 2 and %d hosts" % len(NAMESPACE_SUFFIXES))
        base = "%s%d" % (tag, os.getpid())
        self.roles = []
        for (role, address), suffix, link_suffix in zip(roles, NAMESPACE_SUFFIXES, LINK_SUFFIXES):
            setattr(self, role, base + suffix)
            setattr(self, role + "_link", base + link_suffix)
            self.roles.append((base + suffix, base + link_suffix, address))
        # Three hosts or more meet on a bridge, in a namespace that holds nothing else.
        self.switch = base + "sw" if len(roles) > 2 else None
        self.ready_ipv6 = ready_ipv6
        self.processes = []

    def __enter__(self):
        try:
            self._create()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _namespaces(self):
        return [namespace for namespace, _, _ in self.roles] + ([self.switch] if self.switch else [])

    def _create(self):
        for namespace in self._namespaces():
            sh(["ip", "netns", "add", namespace])
        if self.switch:
            self._create_switch()
        else:
            (_, first_link, _), (_, second_link, _) = self.roles
            sh(["ip", "link", "add", first_link, "type", "veth", "peer", "name", second_link])
        for namespace, link, address in self.roles:
            sh(["ip", "link", "set", link, "netns", namespace])
            if self.ready_ipv6:
                # Addresses usable at once: no duplicate detection on a link we own.
                for conf in ("all", "default", link):
                    self.run(namespace, ["sysctl", "-qw", "net.ipv6.conf.%s.accept_dad=0" % conf])
            self.run(namespace, ["ip", "link", "set", "lo", "up"])
            self.run(namespace, ["ip", "addr", "add", address + "/24", "dev", link])
            self.run(namespace, ["ip", "link", "set", link, "up"])
        for namespace, link, _ in self.roles:
            self.wait_for_carrier(namespace, link)
        if self.ready_ipv6:
            for namespace, _, _ in self.roles:
                self.wait_for_ipv6(namespace)

    def _create_switch(self):
        """A bridge that forwards every frame to every port, multicast included
        (no snooping), and one veth pair per host whose other end is its port."""
        self.run(self.switch, ["sysctl", "-qw", "net.ipv6.conf.all.disable_ipv6=1"])
        self.run(self.switch, ["ip", "link", "add", "br0", "type", "bridge", "mcast_snooping", "0", "stp_state", "0"])
        self.run(self.switch, ["ip", "link", "set", "br0", "up"])
        for _, link, _ in self.roles:
            port = link + "s"
            sh(["ip", "link", "add", link, "type", "veth", "peer", "name", port])
            sh(["ip", "link", "set", port, "netns", self.switch])
            self.run(self.switch, ["ip", "link", "set", port, "master", "br0"])
            self.run(self.switch, ["ip", "link", "set", port, "up"])

    def __exit__(self, *exception):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.kill()
                process.wait()
        for namespace in self._namespaces():
            subprocess.run(["ip", "netns", "del", namespace], stderr=subprocess.DEVNULL)
        return False

    def command(self, namespace, argv):
        return ["ip", "netns", "exec", namespace] + argv

    def run(self, namespace, argv, timeout=30, stdin_text=None):
        return sh(self.command(namespace, argv), timeout=timeout, stdin_text=stdin_text)

    def spawn(self, namespace, argv, **options):
        process = subprocess.Popen(self.command(namespace, argv), **options)
        self.processes.append(process)
        return process

    def link_local(self, namespace):
        output = self.run(namespace, ["ip", "-6", "-o", "addr", "show", "scope", "link"])
        match = re.search(r"inet6 (fe80::[0-9a-f:]+)/", output)
        return match.group(1) if match else None

    def wait_for_carrier(self, namespace, link):
        """Waits until the link is running: a veth end has its carrier only once the other end
        is up too, and the kernel marks it running a moment later, later still on a busy
        machine. Programs that look for a running interface as they start must find it."""
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if " state UP " in sh(["ip", "-n", namespace, "-o", "link", "show", "dev", link]):
                return
            time.sleep(0.05)
        raise ScenarioFailed("%s never came up in %s" % (link, namespace))

    def wait_for_ipv6(self, namespace):
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            if self.link_local(namespace) and "tentative" not in self.run(namespace, ["ip", "-6", "addr"]):
                return
            time.sleep(0.05)
        raise ScenarioFailed("no IPv6 link-local address in " + namespace)
