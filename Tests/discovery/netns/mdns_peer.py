"""The other host of the namespace scenarios: registers or browses with
python3-zeroconf, or sends hand-made mDNS messages and prints the answers.

Run it with Debian's /usr/bin/python3 inside the peer's network namespace.
Every mode ends by itself after the time or count it is given.
"""

import argparse
import json
import random
import select
import socket
import struct
import sys
import time

GROUP = "224.0.0.251"
PORT = 5353
IP_PKTINFO = getattr(socket, "IP_PKTINFO", 8)  # Linux's value, which Python 3.11 does not name


def encode_name(name):
    data = b""
    for label in name.rstrip(".").split("."):
        data += bytes([len(label)]) + label.encode()
    return data + b"\0"


def question(name, qtype=12, qclass=1, query_id=0):
    return struct.pack("!HHHHHH", query_id, 0, 1, 0, 0, 0) + encode_name(name) + struct.pack("!HH", qtype, qclass)


def padded(message, size):
    """The message with an EDNS(0) OPT record whose padding option (RFC 7830)
    makes it size bytes long: how a querier earns an answer that size."""
    padding = size - len(message) - 15
    if padding < 0:
        raise ValueError("a %d-byte message cannot be padded to %d bytes" % (len(message), size))
    header = message[:10] + struct.pack("!H", struct.unpack("!H", message[10:12])[0] + 1)
    option = b"\0" + struct.pack("!HHIH", 41, 512, 0, padding + 4) + struct.pack("!HH", 12, padding) + b"\0" * padding
    return header + message[12:] + option


def decode_name(message, offset, jumps=0):
    labels = []
    while jumps < 64:
        length = message[offset]
        if length == 0:
            return ".".join(labels) + ".", offset + 1
        if length & 0xC0 == 0xC0:
            target = struct.unpack("!H", message[offset:offset + 2])[0] & 0x3FFF
            rest, _ = decode_name(message, target, jumps + 1)
            return ".".join(labels + [rest.rstrip(".")]) + ".", offset + 2
        labels.append(message[offset + 1:offset + 1 + length].decode("latin-1"))
        offset += 1 + length
    raise ValueError("name loops")


def parse_answer(message):
    """Header fields and every record as (section, owner, type, class, ttl, data)."""
    query_id, flags, qd, an, ns, ar = struct.unpack("!HHHHHH", message[:12])
    offset = 12
    for _ in range(qd):
        _, offset = decode_name(message, offset)
        offset += 4
    records = []
    for section, count in (("answer", an), ("authority", ns), ("additional", ar)):
        for _ in range(count):
            owner, offset = decode_name(message, offset)
            rtype, rclass, ttl, length = struct.unpack("!HHIH", message[offset:offset + 10])
            offset += 10
            data = message[offset:offset + length]
            if rtype == 1:
                value = socket.inet_ntoa(data)
            elif rtype == 28:
                value = socket.inet_ntop(socket.AF_INET6, data)
            elif rtype in (12, 33):
                value, _ = decode_name(message, offset + (6 if rtype == 33 else 0))
            else:
                value = data.hex()
            records.append(dict(section=section, owner=owner, type=rtype, rclass=rclass, ttl=ttl, value=value))
            offset += length
    return dict(id=query_id, flags=flags, questions=qd, records=records)


def open_socket(source, source_port):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(source))
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 255)
    sock.bind((source, source_port))
    return sock


def open_socket6(interface, source_port):
    index = socket.if_nametoindex(interface)
    sock = socket.socket(socket.AF_INET6, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
    sock.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_MULTICAST_IF, index)
    sock.bind(("::", source_port, 0, index))
    return sock, ("ff02::fb", PORT, 0, index)


def ask(args):
    """Sends one question and prints every answer that arrives within the wait, as JSON lines."""
    if args.ipv6_interface:
        sock, destination = open_socket6(args.ipv6_interface, args.source_port)
    else:
        sock, destination = open_socket(args.source, args.source_port), (args.to, PORT)
    if args.enumeration:
        message = question("_services._dns-sd._udp.local.", 12, 0x8001 if args.unicast else 1, args.id)
    else:
        message = question(args.name, args.type, 0x8001 if args.unicast else 1, args.id)
    if args.pad:
        message = padded(message, args.pad)
    sock.sendto(message, destination)
    deadline = time.monotonic() + args.wait
    while True:
        remaining = deadline - time.monotonic()
        if remaining <= 0 or not select.select([sock], [], [], remaining)[0]:
            break
        data, sender = sock.recvfrom(4096)
        if data[2] & 0x80:
            print(json.dumps(dict(sender=sender[0], port=sender[1], size=len(data), **parse_answer(data))), flush=True)


def storm(args):
    """Sends count questions for the name, spread evenly over the given seconds."""
    sock = open_socket(args.source, 0)
    message = question(args.name, 12, 1)
    for _ in range(args.count):
        sock.sendto(message, (GROUP, PORT))
        time.sleep(args.seconds / args.count)


def hostile_messages(rng):
    """Messages a responder must survive: cut short, looping, lying about lengths, or random."""
    header = struct.pack("!HHHHHH", 0, 0, 1, 0, 0, 0)
    fixed = [
        b"", b"\0" * 5, header[:11], header,
        header + b"\xc0\x0c" + b"\0\x0c\0\x01",                      # name points to itself
        header + b"\x02ab\xc0\x0c" + b"\0\x0c\0\x01",                 # labels, then back to them
        header + b"\x3f" + b"a" * 10,                                 # label past the end
        header + b"\xc0",                                             # pointer cut short
        header + b"\xc3\xff\0\x0c\0\x01",                             # pointer past the end
        struct.pack("!HHHHHH", 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF) + encode_name("_cmplugin._udp.local") + b"\0\x0c\0\x01",
        header + b"\x09_services\x07_dns-sd\x04_udp\xc0\x0c" + b"\0\x0c\0\x01",  # enumeration name that loops
        header + encode_name("_cmplugin._udp.local"),                 # type and class missing
        header + b"\x01" * 1000,
    ]
    messages = list(fixed)
    for _ in range(400):
        body = bytes(rng.getrandbits(8) for _ in range(rng.randint(0, 300)))
        messages.append(header + body)
        messages.append(bytes(rng.getrandbits(8) for _ in range(rng.randint(0, 60))))
    return messages


def hostile(args):
    """Sends every hostile message to the group and straight to the target, a few rounds, bounded in time."""
    sock = open_socket(args.source, 0)
    rng = random.Random(6762)
    messages = hostile_messages(rng)
    deadline = time.monotonic() + args.seconds
    sent = 0
    for message in messages * args.rounds:
        if time.monotonic() > deadline:
            break
        for destination in (GROUP, args.to):
            sock.sendto(message, (destination, PORT))
            sent += 1
        time.sleep(0.0005)
    print(json.dumps(dict(sent=sent)), flush=True)


def hostile_replies(rng):
    """Replies a browser must survive, including one whose TXT value prints like a question line."""
    response = struct.pack("!HHHHHH", 0, 0x8400, 0, 1, 0, 1)
    srv = encode_name("Studio._cmremote._udp.local") + struct.pack("!HHIH", 33, 1, 120, 8) + b"\0\0\0\0\x14\xdd\xc0\x0c"
    txt_value = b"k=1.2.3.4:5 : question PTR _cmplugin._udp.local."
    txt = b"\xc0\x0c" + struct.pack("!HHIH", 16, 1, 120, len(txt_value) + 1) + bytes([len(txt_value)]) + txt_value
    replies = [
        response + txt + srv,
        response + b"\xc0\x0c\0\x21\0\x01\0\0\0\x78\0\x08\0\0\0\0\x14\xdd\xc0\x0c",    # owner loops
        response + encode_name("x") + struct.pack("!HHIH", 16, 1, 120, 200) + b"\x05ab",       # data past the end
        response + encode_name("x") + struct.pack("!HHIH", 33, 1, 120, 8) + b"\0\0\0\0\x14\xdd\xff\xff",
        struct.pack("!HHHHHH", 0, 0x8400, 1, 0xFFFF, 0xFFFF, 0xFFFF) + b"\xc0\x0c",
    ]
    return replies + hostile_messages(rng)[:200]


def hostile_replier(args):
    """Answers every browse query it hears with hostile replies, for the given seconds."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
    sock.bind(("", PORT))
    membership = socket.inet_aton(GROUP) + socket.inet_aton(args.source)
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, membership)
    replies = hostile_replies(random.Random(1035))
    print("listening", flush=True)
    deadline = time.monotonic() + args.seconds
    queries = sent = 0
    while True:
        remaining = deadline - time.monotonic()
        if remaining <= 0 or not select.select([sock], [], [], remaining)[0]:
            break
        data, sender = sock.recvfrom(4096)
        if sender[1] == PORT or len(data) < 12 or data[2] & 0x80 or b"_cmremote" not in data:
            continue
        queries += 1
        for reply in replies:
            sock.sendto(reply, sender)
            sent += 1
    print(json.dumps(dict(queries=queries, sent=sent)), flush=True)


PLUGIN_TYPE = "_cmplugin._udp.local."


def forged_answer_name(sender, instance):
    """A name whose labels, printed with dots between them, read as the line
    of an SRV answer from sender: spaces and colons inside labels."""
    return "%s:5353 : additional %s._cmremote._udp.local. SRV evil.local. priority 0 weight 0 port 5341" % (sender, instance)


def hand_made(kind, forged_sender="10.231.0.66", instance="Evil"):
    """The messages of the regression scenarios, each as a neighbour would make it."""
    plugin = encode_name(PLUGIN_TYPE)

    def header(flags, questions, query_id=0):
        return struct.pack("!HHHHHH", query_id, flags, questions, 0, 0, 0)

    if kind == "question-unicast":
        return header(0, 1) + plugin + struct.pack("!HH", 12, 0x8001)
    if kind == "question-multicast":
        return header(0, 1) + plugin + struct.pack("!HH", 12, 1)
    if kind == "response-with-question":
        # What a plug-in host's unicast answer looked like: a response that repeats the question.
        return header(0x8400, 1, 0x1234) + plugin + struct.pack("!HH", 12, 0x8001)
    if kind == "update":
        return header(0x2800, 1) + plugin + struct.pack("!HH", 12, 1)
    if kind in ("repeated-unicast", "repeated-multicast"):
        # One question, then 335 copies of it by name pointer: 2048 bytes.
        asked = struct.pack("!HH", 12, 0x8001 if kind == "repeated-unicast" else 1)
        return header(0, 336) + plugin + asked + (b"\xc0\x0c" + asked) * 335
    if kind == "line-injection":
        return (header(0, 2) + encode_name(forged_answer_name(forged_sender, instance)) + struct.pack("!HH", 12, 1)
                + plugin + struct.pack("!HH", 12, 1))
    if kind == "name-stuffed":
        # Twelve forged answer lines, each naming another renderer, then the plug-in's type.
        forged = b"".join(encode_name(forged_answer_name(forged_sender, "%s-%d" % (instance, number)))
                          + struct.pack("!HH", 12, 1) for number in range(12))
        return header(0, 13) + forged + plugin + struct.pack("!HH", 12, 1)
    raise ValueError("unknown kind " + kind)


def each_datagram(sockets, until, handle):
    """Hands each socket to handle whenever a datagram waits on it, until the given time."""
    while True:
        remaining = until - time.monotonic()
        readable = select.select(sockets, [], [], remaining)[0] if remaining > 0 else []
        if not readable:
            return
        for sock in readable:
            handle(sock)


def group_socket(source):
    """A socket on the mDNS port that hears the group on the peer's link and
    tells, for each datagram, the address it was sent to."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(source))
    sock.setsockopt(socket.IPPROTO_IP, IP_PKTINFO, 1)
    sock.bind(("", PORT))
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, socket.inet_aton(GROUP) + socket.inet_aton(source))
    return sock


def receive_with_destination(sock):
    data, ancillary, _, sender = sock.recvmsg(4096, socket.CMSG_SPACE(12))
    destination = None
    for level, kind, value in ancillary:
        if level == socket.IPPROTO_IP and kind == IP_PKTINFO:
            destination = socket.inet_ntoa(value[8:12])
    return data, sender, destination


def exchange(args):
    """Sends hand-made messages, from the mDNS port or another, to the group or
    the target, and prints what the plug-in answered, straight or on the
    group, as one JSON object."""
    listener = group_socket(args.source)
    sender_socket = listener if args.source_port == PORT else open_socket(args.source, args.source_port)
    sockets = [listener] if sender_socket is listener else [listener, sender_socket]
    message = hand_made(args.kind)
    if args.pad:
        message = padded(message, args.pad)
    answers = []

    def collect(until):
        def take(sock):
            data, sender, destination = receive_with_destination(sock)
            if sender[0] != args.source and len(data) >= 12 and data[2] & 0x80:
                answers.append(dict(sender=sender[0], to_group=destination == GROUP, size=len(data), **parse_answer(data)))
        each_datagram(sockets, until, take)

    for _ in range(args.count):
        sender_socket.sendto(message, (args.to, PORT))
        collect(time.monotonic() + args.interval)
    collect(time.monotonic() + args.wait)
    print(json.dumps(dict(sent=args.count, bytes=args.count * len(message), answers=answers)), flush=True)


def name_flood(args):
    """Sends count hand-made messages of questions whose names read as forged
    answer lines, each naming another renderer, with a question for the
    plug-in's type that makes it browse, to the group and to the target,
    bounded in time."""
    sock = open_socket(args.source, 0)
    deadline = time.monotonic() + args.seconds
    sent = 0
    for number in range(args.count):
        if time.monotonic() > deadline:
            break
        message = hand_made("name-stuffed", forged_sender="10.%d.%d.%d" % (number >> 16 & 255, number >> 8 & 255,
                                                                            number & 255), instance="Evil%d" % number)
        for destination in (GROUP, args.to):
            sock.sendto(message, (destination, PORT))
            sent += 1
        time.sleep(0.001)
    print(json.dumps(dict(sent=sent)), flush=True)


def digit_names():
    """A 2047-byte query of 297 digit-only names: one name of 127 one-digit
    labels (255 bytes), then 296 questions whose names point into it, each a
    run of digits and dots that reads, to a careless matcher, like the start
    of an address."""
    first = b"".join(bytes([1]) + str(label % 10).encode() for label in range(127)) + b"\0"
    questions = first + struct.pack("!HH", 12, 1)
    for number in range(296):
        questions += struct.pack("!H", 0xC000 | (12 + 2 * (number % 127))) + struct.pack("!HH", 12, 1)
    return struct.pack("!HHHHHH", 0, 0, 297, 0, 0, 0) + questions


def digit_flood(args):
    """Sends the digit-name query to the group at the given rate, bounded in time."""
    sock = open_socket(args.source, PORT)
    message = digit_names()
    deadline = time.monotonic() + args.seconds
    sent = 0
    next_send = time.monotonic()
    while time.monotonic() < deadline:
        sock.sendto(message, (GROUP, PORT))
        sent += 1
        next_send += 1.0 / args.rate
        time.sleep(max(0.0, next_send - time.monotonic()))
    print(json.dumps(dict(sent=sent, size=len(message))), flush=True)


def reflect(args):
    """Asks for the plug-in's type on the group at the given rate, from the
    victim's address (which the scenario gave this host), and counts what
    comes straight back to it, host by host: padded questions asking for a
    unicast answer from port 5353, and legacy questions from another port."""
    sockets = [open_socket(args.victim, PORT), open_socket(args.victim, 0)]
    plugin = encode_name(PLUGIN_TYPE)
    asks = [padded(struct.pack("!HHHHHH", 0, 0, 1, 0, 0, 0) + plugin + struct.pack("!HH", 12, 0x8001), args.pad),
            struct.pack("!HHHHHH", 0x5151, 0, 1, 0, 0, 0) + plugin + struct.pack("!HH", 12, 1)]
    deadline = time.monotonic() + args.seconds
    sent = sent_bytes = 0
    received = {}
    next_send = time.monotonic()

    def collect(until):
        def count(sock):
            data, sender = sock.recvfrom(4096)
            if len(data) >= 12 and data[2] & 0x80:
                answers, size = received.get(sender[0], (0, 0))
                received[sender[0]] = (answers + 1, size + len(data))
        each_datagram(sockets, until, count)

    while time.monotonic() < deadline:
        index = sent % 2
        sockets[index].sendto(asks[index], (GROUP, PORT))
        sent += 1
        sent_bytes += len(asks[index])
        next_send += 1.0 / args.rate
        collect(next_send)
    collect(time.monotonic() + args.wait)
    print(json.dumps(dict(sent=sent, bytes=sent_bytes, answers=received)), flush=True)


def ipv6_flood(args):
    """Asks for the plug-in's type on the IPv6 group at the given rate, from
    port 5353, bounded in time."""
    sock, destination = open_socket6(args.interface, PORT)
    message = hand_made("question-multicast")
    deadline = time.monotonic() + args.seconds
    sent = 0
    while time.monotonic() < deadline:
        sock.sendto(message, destination)
        sent += 1
        time.sleep(1.0 / args.rate)
    print(json.dumps(dict(sent=sent)), flush=True)


def checksum(data):
    total = sum(struct.unpack("!%dH" % (len(data) // 2), data[:len(data) // 2 * 2]))
    if len(data) % 2:
        total += data[-1] << 8
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def raw_udp(source, destination, source_port, destination_port, payload):
    """An IPv4 datagram with any source address, as a neighbour can write it."""
    length = 8 + len(payload)
    pseudo = socket.inet_aton(source) + socket.inet_aton(destination) + struct.pack("!BBH", 0, 17, length)
    udp = struct.pack("!HHHH", source_port, destination_port, length, 0) + payload
    udp = udp[:6] + struct.pack("!H", checksum(pseudo + udp) or 0xFFFF) + udp[8:]
    ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + length, 0, 0, 64, 17, 0, socket.inet_aton(source),
                     socket.inet_aton(destination))
    return ip + udp


def renderer_reply(query_id, instance, address):
    """A renderer's answer to a legacy browse query: the question repeated,
    the PTR record, and the SRV and A records in the additional section."""
    remote = encode_name("_cmremote._udp.local.")
    owner = encode_name(instance + "._cmremote._udp.local.")
    target = encode_name(instance.lower() + ".local.")
    message = struct.pack("!HHHHHH", query_id, 0x8400, 1, 1, 0, 2) + remote + struct.pack("!HH", 12, 1)
    message += remote + struct.pack("!HHIH", 12, 1, 10, len(owner)) + owner
    message += owner + struct.pack("!HHIH", 33, 1, 10, 6 + len(target)) + struct.pack("!HHH", 0, 0, 5341) + target
    message += target + struct.pack("!HHIH", 1, 1, 10, 4) + socket.inet_aton(address)
    return message


def forged_replier(args):
    """Answers the plug-in's browses, the n-th one from the n-th of the given
    source addresses, written into raw datagrams; each reply echoes the
    query's ID and names a renderer at that source. Prints what it sent."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
    listener.bind(("", PORT))
    listener.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, socket.inet_aton(GROUP) + socket.inet_aton(args.source))
    raw = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)
    sources = args.sources.split(",")
    print("listening", flush=True)
    deadline = time.monotonic() + args.seconds
    replies = []
    while len(replies) < len(sources):
        remaining = deadline - time.monotonic()
        if remaining <= 0 or not select.select([listener], [], [], remaining)[0]:
            break
        data, sender = listener.recvfrom(4096)
        if sender[0] != args.plugin or sender[1] == PORT or len(data) < 12 or data[2] & 0x80 or b"_cmremote" not in data:
            continue
        query_id = struct.unpack("!H", data[:2])[0]
        source = sources[len(replies)]
        reply = renderer_reply(query_id, "Forged%d" % len(replies), source)
        raw.sendto(raw_udp(source, args.plugin, PORT, sender[1], reply), (args.plugin, 0))
        replies.append(dict(source=source, id=query_id, port=sender[1]))
    print(json.dumps(replies), flush=True)


def renderers_reply(first, count, source):
    """One reply naming count renderers, each with its SRV and A record."""
    records = b""
    for number in range(first, first + count):
        owner = encode_name("R%d._cmremote._udp.local." % number)
        target = encode_name("r%d.local." % number)
        records += owner + struct.pack("!HHIH", 33, 1, 120, 6 + len(target)) + struct.pack("!HHH", 0, 0, 5341) + target
        records += target + struct.pack("!HHIH", 1, 1, 120, 4) + socket.inet_aton(source)
    return struct.pack("!HHHHHH", 0, 0x8400, 0, 0, 0, 2 * count) + records


def renderers_replier(args):
    """Answers every browse query it hears with replies that name new
    renderers by the thousand, for the given seconds."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
    sock.bind(("", PORT))
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, socket.inet_aton(GROUP) + socket.inet_aton(args.source))
    print("listening", flush=True)
    deadline = time.monotonic() + args.seconds
    queries = sent = named = 0
    while True:
        remaining = deadline - time.monotonic()
        if remaining <= 0 or not select.select([sock], [], [], remaining)[0]:
            break
        data, sender = sock.recvfrom(4096)
        if sender[1] == PORT or len(data) < 12 or data[2] & 0x80 or b"_cmremote" not in data:
            continue
        queries += 1
        for _ in range(args.replies):
            sock.sendto(renderers_reply(named, 20, args.source), sender)
            named += 20
            sent += 1
    print(json.dumps(dict(queries=queries, sent=sent, renderers=named)), flush=True)


def claim_reply(query_id, instance, address, ttl, fillers):
    """A reply to a browse that names the instance at address with the given TTL, behind
    fillers other renderers: the question repeated, then only SRV records in the additional
    section (all that a browse reads) and the instance's A record, names compressed against
    the question so that 32 renderers fit one datagram."""
    remote = encode_name("_cmremote._udp.local.")
    local_label = 12 + len(remote) - 7  # "local" and its terminating zero, inside the question
    records = b""
    names = ["Filler%d" % number for number in range(fillers)] + [instance]
    for position, name in enumerate(names):
        label = name.encode()
        owner = bytes([len(label)]) + label + b"\xc0\x0c"
        target = bytes([len(label)]) + label.lower() + struct.pack("!H", 0xC000 | local_label)
        record_ttl = ttl if position == fillers else 120
        records += owner + struct.pack("!HHIH", 33, 1, record_ttl, 6 + len(target)) + struct.pack("!HHH", 0, 0, 5341) + target
    target = bytes([len(instance)]) + instance.lower().encode() + struct.pack("!H", 0xC000 | local_label)
    records += target + struct.pack("!HHIH", 1, 1, ttl, 4) + socket.inet_aton(address)
    header = struct.pack("!HHHHHH", query_id, 0x8400, 1, 0, 0, len(names) + 1)
    return header + remote + struct.pack("!HH", 12, 1) + records


def impostor(args):
    """Answers every browse the plug-in sends, straight and echoing its ID, with an SRV record
    that names the given instance at this host: a neighbour that claims a renderer's name. With
    --fillers, other names come first in the same reply; with --ttl 0 the claim is a goodbye;
    with --first-from, the first reply is a raw datagram from that address instead, naming the
    instance there. Prints how many browses it answered, and from where."""
    listener = group_socket(args.source)
    raw = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW) if args.first_from else None
    print("listening", flush=True)
    deadline = time.monotonic() + args.seconds
    replies = []
    while True:
        remaining = deadline - time.monotonic()
        if remaining <= 0 or not select.select([listener], [], [], remaining)[0]:
            break
        data, sender, _ = receive_with_destination(listener)
        if sender[0] != args.plugin or sender[1] == PORT or len(data) < 12 or data[2] & 0x80 or b"_cmremote" not in data:
            continue
        if args.replies and len(replies) >= args.replies:
            continue
        query_id = struct.unpack("!H", data[:2])[0]
        if raw is not None and not replies:
            reply = claim_reply(query_id, args.instance, args.first_from, args.ttl, args.fillers)
            raw.sendto(raw_udp(args.first_from, args.plugin, PORT, sender[1], reply), (args.plugin, 0))
            replies.append(args.first_from)
        else:
            listener.sendto(claim_reply(query_id, args.instance, args.source, args.ttl, args.fillers), sender)
            replies.append(args.source)
    print(json.dumps(dict(answered=len(replies), sources=sorted(set(replies)))), flush=True)


def session_txt(revision, objects, junk=0):
    """The TXT data of a plug-in service that announces a session, behind junk strings."""
    drive = 0
    for number in objects:
        drive |= 1 << (number - 1)
    digits = "".join("%x" % (drive >> (4 * digit) & 15) for digit in range(32))
    strings = [b"x%d=%s" % (n, b"j" * 200) for n in range(junk)]
    strings += [b"asdf=1", b"txtvers=1", b"rev=%d" % revision, b"drive=" + digits.encode()]
    return b"".join(bytes([len(s)]) + s for s in strings)


def session_announcement(instances, ttl=4500):
    """A response on the group with one TXT record per (instance, revision, objects, junk)."""
    plugin = encode_name(PLUGIN_TYPE)
    records = b""
    for instance, revision, objects, junk in instances:
        data = session_txt(revision, objects, junk)
        records += bytes([len(instance)]) + instance.encode() + plugin + struct.pack("!HHIH", 16, 1, ttl, len(data)) + data
    return struct.pack("!HHHHHH", 0, 0x8400, 0, len(instances), 0, 0) + records


def session_flood(args):
    """Sends hand-made session announcements to the plug-in host's mDNS port, each from a forged
    address of the link: new names from ever new addresses, oversized records (long names, junk
    strings, several records a message) and rapid changes from one address, at the given rate,
    bounded in time. Prints what it sent."""
    raw = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)
    deadline = time.monotonic() + args.seconds
    sent = sent_bytes = 0
    next_send = time.monotonic()
    while time.monotonic() < deadline:
        kind = sent % 3
        if kind == 0:  # a new name from a new address
            source = "10.231.0.%d" % (100 + sent // 3 % 150)
            message = session_announcement([("stranger%d" % sent, sent, [sent % 128 + 1], 0)])
        elif kind == 1:  # oversized: long names, junk strings, several records
            source = "10.231.0.99"
            message = session_announcement([("L" * 63, sent, list(range(1, 129)), 2), ("M" * 63, sent, [1], 2)])
        else:  # rapid changes from one address
            source = "10.231.0.98"
            message = session_announcement([("rapid", sent, [sent % 128 + 1], 0)])
        message = message[:2048]
        raw.sendto(raw_udp(source, args.to, PORT, PORT, message), (args.to, 0))
        sent += 1
        sent_bytes += len(message)
        next_send += 1.0 / args.rate
        time.sleep(max(0.0, next_send - time.monotonic()))
    print(json.dumps(dict(sent=sent, bytes=sent_bytes)), flush=True)


def register(args):
    from zeroconf import IPVersion, ServiceInfo, Zeroconf

    zc = Zeroconf(interfaces=[args.source], ip_version=IPVersion.V4Only)
    info = ServiceInfo(args.type, args.instance + "." + args.type, port=args.port,
                       addresses=[socket.inet_aton(args.source)], server=args.server)
    zc.register_service(info)
    print("registered", flush=True)
    time.sleep(args.seconds)
    zc.unregister_service(info)
    zc.close()


def browse(args):
    from zeroconf import IPVersion, ServiceBrowser, Zeroconf

    zc = Zeroconf(interfaces=[args.source], ip_version=IPVersion.V4Only)
    names = []

    class Listener:
        def add_service(self, zc_, type_, name):
            names.append((type_, name))

        def update_service(self, zc_, type_, name):
            pass

        def remove_service(self, zc_, type_, name):
            pass

    browsers = [ServiceBrowser(zc, service_type, Listener()) for service_type in args.types]
    time.sleep(args.seconds)
    found = []
    for service_type, name in names:
        info = zc.get_service_info(service_type, name, timeout=2000)
        if info is not None:
            found.append(dict(type=service_type, name=name, server=info.server, port=info.port,
                              addresses=sorted(info.parsed_scoped_addresses())))
    for browser in browsers:
        browser.cancel()
    zc.close()
    print(json.dumps(found), flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True, help="this peer's IPv4 address")
    modes = parser.add_subparsers(dest="mode", required=True)

    p = modes.add_parser("ask")
    p.add_argument("--to", default=GROUP)
    p.add_argument("--name", default="_cmplugin._udp.local.")
    p.add_argument("--type", type=int, default=12)
    p.add_argument("--unicast", action="store_true")
    p.add_argument("--enumeration", action="store_true")
    p.add_argument("--id", type=int, default=0)
    p.add_argument("--source-port", type=int, default=0)
    p.add_argument("--wait", type=float, default=1.0)
    p.add_argument("--ipv6-interface", help="ask over IPv6 on this interface instead")
    p.add_argument("--pad", type=int, default=0, help="pad the question to this many bytes")
    p.set_defaults(run=ask)

    p = modes.add_parser("storm")
    p.add_argument("--name", default="_cmplugin._udp.local.")
    p.add_argument("--count", type=int, default=100)
    p.add_argument("--seconds", type=float, default=2.0)
    p.set_defaults(run=storm)

    p = modes.add_parser("hostile")
    p.add_argument("--to", required=True)
    p.add_argument("--rounds", type=int, default=2)
    p.add_argument("--seconds", type=float, default=5.0)
    p.set_defaults(run=hostile)

    p = modes.add_parser("hostile-replier")
    p.add_argument("--seconds", type=float, default=5.0)
    p.set_defaults(run=hostile_replier)

    p = modes.add_parser("exchange")
    p.add_argument("--kind", required=True)
    p.add_argument("--to", default=GROUP)
    p.add_argument("--count", type=int, default=1)
    p.add_argument("--interval", type=float, default=0.1)
    p.add_argument("--wait", type=float, default=0.5)
    p.add_argument("--source-port", type=int, default=PORT)
    p.add_argument("--pad", type=int, default=0, help="pad each message to this many bytes")
    p.set_defaults(run=exchange)

    p = modes.add_parser("name-flood")
    p.add_argument("--to", required=True)
    p.add_argument("--count", type=int, default=2000)
    p.add_argument("--seconds", type=float, default=5.0)
    p.set_defaults(run=name_flood)

    p = modes.add_parser("digit-flood")
    p.add_argument("--rate", type=float, default=40.0, help="datagrams a second")
    p.add_argument("--seconds", type=float, default=5.0)
    p.set_defaults(run=digit_flood)

    p = modes.add_parser("reflect")
    p.add_argument("--victim", required=True, help="the forged source address, one of this host's")
    p.add_argument("--rate", type=float, default=40.0, help="questions a second")
    p.add_argument("--seconds", type=float, default=3.0)
    p.add_argument("--pad", type=int, default=256)
    p.add_argument("--wait", type=float, default=0.5)
    p.set_defaults(run=reflect)

    p = modes.add_parser("ipv6-flood")
    p.add_argument("--interface", required=True)
    p.add_argument("--rate", type=float, default=10.0, help="questions a second")
    p.add_argument("--seconds", type=float, default=5.0)
    p.set_defaults(run=ipv6_flood)

    p = modes.add_parser("forged-replier")
    p.add_argument("--plugin", required=True, help="the plug-in host's address")
    p.add_argument("--sources", required=True, help="comma-separated source addresses, one per browse")
    p.add_argument("--seconds", type=float, default=10.0)
    p.set_defaults(run=forged_replier)

    p = modes.add_parser("renderers-replier")
    p.add_argument("--replies", type=int, default=50)
    p.add_argument("--seconds", type=float, default=5.0)
    p.set_defaults(run=renderers_replier)

    p = modes.add_parser("impostor")
    p.add_argument("--plugin", required=True, help="the plug-in host's address")
    p.add_argument("--instance", required=True, help="the renderer name it claims")
    p.add_argument("--fillers", type=int, default=0, help="other names ahead of it in each reply")
    p.add_argument("--ttl", type=int, default=120, help="the TTL of its claim (0: a goodbye)")
    p.add_argument("--first-from", help="send the first reply from this address instead, as a raw datagram")
    p.add_argument("--replies", type=int, default=0, help="answer only this many browses (0: all)")
    p.add_argument("--seconds", type=float, default=10.0)
    p.set_defaults(run=impostor)

    p = modes.add_parser("session-flood")
    p.add_argument("--to", required=True)
    p.add_argument("--rate", type=float, default=1000.0, help="messages a second")
    p.add_argument("--seconds", type=float, default=5.0)
    p.set_defaults(run=session_flood)

    p = modes.add_parser("register")
    p.add_argument("--type", default="_cmremote._udp.local.")
    p.add_argument("--instance", default="Studio")
    p.add_argument("--server", default="renderer.local.")
    p.add_argument("--port", type=int, default=5341)
    p.add_argument("--seconds", type=float, default=10.0)
    p.set_defaults(run=register)

    p = modes.add_parser("browse")
    p.add_argument("--types", nargs="+", default=["_cmplugin._udp.local."])
    p.add_argument("--seconds", type=float, default=3.0)
    p.set_defaults(run=browse)

    args = parser.parse_args()
    args.run(args)


if __name__ == "__main__":
    sys.exit(main())
