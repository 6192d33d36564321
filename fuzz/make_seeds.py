#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/.

Seeds are well-formed messages (and a few near misses) that give the fuzzer
a start past the first length checks. Found regression inputs live in the
same folders under names of their own (crash-*, regress-*); this script only
ever writes seed-* files.

    fuzz/make_seeds.py            # from the repository root or anywhere
"""
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")

JOIN_MAGIC = 0x54415A55
VERSION = 67000
ADMIN_PASSWORD = b"fuzzpass"  # fuzz_server.h


class Bits:
    """RakNet bit stream: big-endian numbers, single bits, unaligned bytes."""

    def __init__(self):
        self.bits = []

    def bit(self, b):
        self.bits.append(1 if b else 0)

    def byte(self, v):
        for i in range(7, -1, -1):
            self.bit((v >> i) & 1)

    def raw(self, data):
        for b in data:
            self.byte(b)

    def u16(self, v):
        self.raw(struct.pack(">H", v & 0xFFFF))

    def u32(self, v):
        self.raw(struct.pack(">I", v & 0xFFFFFFFF))

    def text8(self, data):
        self.byte(len(data))
        self.raw(data)

    def data(self):
        out = bytearray()
        for i in range(0, len(self.bits), 8):
            chunk = self.bits[i:i + 8] + [0] * (8 - len(self.bits[i:i + 8]))
            v = 0
            for b in chunk:
                v = (v << 1) | b
            out.append(v)
        return bytes(out)


def join_request(name=b"Newcomer", uid=b"a" * 40, uid2=b"b" * 40, magic=JOIN_MAGIC, version=VERSION):
    s = Bits()
    s.u32(magic)
    s.u32(version)
    s.text8(name)
    s.text8(b"")
    s.bit(uid is not None)
    if uid is not None:
        s.text8(uid)
        s.bit(uid2 is not None)
        if uid2 is not None:
            s.text8(uid2)
    return s.data()


def u16_text(text):
    return struct.pack(">H", len(text)) + text


def u32_text(text):
    return struct.pack(">I", len(text)) + text


# Sender bits of the handler targets' flags byte.
JOINED, CONNECTED, EMPTY, NONE = 0, 1, 2, 3
ADMIN = 4


def message(index, flags, payload, any_id=None):
    """One message of a handler target: selector, flags, length, payload.
    With any_id the selector is the two-byte identifier of handlers_any."""
    selector = struct.pack(">H", any_id) if any_id is not None else bytes([index])
    return selector + bytes([flags]) + struct.pack(">H", len(payload)) + payload


def family(ids):
    return {i: n for n, i in enumerate(ids)}


def write(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "seed-" + name), "wb") as f:
        f.write(data)


def main():
    # Must match the lists in fuzz/CMakeLists.txt.
    life = family([145, 146, 152, 153])
    write("handlers_lifecycle", "join", message(life[152], CONNECTED, join_request()))
    write("handlers_lifecycle", "join-no-uid2", message(life[152], CONNECTED, join_request(uid2=None)))
    write("handlers_lifecycle", "join-taken-name", message(life[152], CONNECTED, join_request(name=b"FUZZER")))
    write("handlers_lifecycle", "join-twice", message(life[152], JOINED, join_request()))
    write("handlers_lifecycle", "quit", message(life[153], JOINED, b"\x03"))
    write("handlers_lifecycle", "open-join-close",
          message(life[146], EMPTY, b"") + message(life[152], EMPTY, join_request()) +
          message(life[145], EMPTY | 8, b""))
    write("handlers_lifecycle", "timeout", message(life[152], CONNECTED | 0xF0, b"") * 3)

    chat = family([154, 158, 159, 160, 161, 162, 163, 188])
    write("handlers_chat", "chat", message(chat[161], JOINED, u16_text(b"hello there")))
    write("handlers_chat", "chat-long", message(chat[161], JOINED, struct.pack(">H", 600) + b"x" * 600))
    write("handlers_chat", "chat-short", message(chat[161], JOINED, struct.pack(">H", 40) + b"abc"))
    write("handlers_chat", "chat-unjoined", message(chat[161], CONNECTED, u16_text(b"hi")))
    write("handlers_chat", "pm-self", message(chat[162], JOINED, b"\x00" + u16_text(b"psst")))
    write("handlers_chat", "pm-nobody", message(chat[162], JOINED, b"\x2a" + u16_text(b"psst")))
    write("handlers_chat", "command", message(chat[163], JOINED, u16_text(b"/kill")))
    write("handlers_chat", "client-text", message(chat[154], JOINED, u16_text(b"free text")))
    write("handlers_chat", "script-data", message(chat[188], JOINED, u32_text(bytes(range(256)) * 2)))
    write("handlers_chat", "script-data-huge", message(chat[188], JOINED, struct.pack(">I", 100000) + b"d" * 5000))
    write("handlers_chat", "login-kick-ban",
          message(chat[158], JOINED, u32_text(ADMIN_PASSWORD)) + message(chat[159], JOINED, b"\x01") +
          message(chat[160], JOINED, b"\x00"))
    write("handlers_chat", "admin-kick-empty", message(chat[159], JOINED | ADMIN, b"\x05"))
    write("handlers_chat", "admin-ban-self", message(chat[160], JOINED | ADMIN, b"\x00"))

    # Synchronisation records travel reversed as one block (fields in reverse
    # order, each most significant byte first): a packed little-endian record
    # reversed. SPAWN (flag bit 3) spawns the joined player first.
    SPAWN = 8

    def block(fmt, *values):
        return struct.pack("<" + fmt, *values)[::-1]

    def on_foot(x=10.0, y=20.0, z=5.0, keys=0x0201, surface=0, ammo=0, health=100, armour=0, weapon=0, flags=2):
        return block("7fHHHBBBBBB", x, y, z, 0.5, 0.1, 0.0, 0.0, keys, surface, ammo, health, armour, 3, 1,
                     weapon, flags)

    sync = family([147, 148, 149, 150, 151])
    seq = struct.pack(">I", 1)
    aim = block("6f", 1.0, 2.0, 3.0, 0.0, 1.0, 0.0)
    driver = block("HHHBBB", 0x0200, 12, 0, 90, 10, 0)
    vehicle = block("10fIfB2fH", 1.0, 2.0, 3.0, 0, 0, 0, 0, 0, 0, 1.0, 0, 1000.0, 0, 0, 0, 0)
    write("handlers_sync", "on-foot", message(sync[147], JOINED | SPAWN, seq + on_foot()) * 2)
    write("handlers_sync", "on-foot-far", message(sync[147], JOINED | SPAWN, seq + on_foot(9e9, -9e9, float("nan"))))
    write("handlers_sync", "on-foot-surface", message(sync[147], JOINED | SPAWN, seq + on_foot(surface=1021)))
    write("handlers_sync", "on-foot-unspawned", message(sync[147], JOINED, seq + on_foot()))
    write("handlers_sync", "on-foot-short", message(sync[147], JOINED | SPAWN, seq + on_foot()[:20]))
    write("handlers_sync", "weapon-kick", message(sync[147], JOINED | SPAWN, seq + on_foot(weapon=24, ammo=5)))
    write("handlers_sync", "aim", message(sync[148], JOINED | SPAWN | 0x40, seq + on_foot() + aim))
    write("handlers_sync", "driver", message(sync[149], JOINED | SPAWN, seq + driver + vehicle))
    write("handlers_sync", "passenger", message(sync[150], JOINED | SPAWN, seq + block("HBBB", 12, 80, 0, 2)))
    write("handlers_sync", "unjoined", message(sync[147], CONNECTED, seq + on_foot()))

    # The car of the spawned setup is vehicle 1.
    write("handlers_sync", "unoccupied", message(sync[151], JOINED | SPAWN, struct.pack(">HH", 1, 0) + vehicle))
    cars = family([170, 171, 178, 179, 180, 189])
    spawned = JOINED | SPAWN
    write("handlers_vehicles", "enter-driver", message(cars[170], spawned, struct.pack(">HBBB", 1, 15, 1, 18)))
    write("handlers_vehicles", "enter-passenger-done",
          message(cars[170], spawned, struct.pack(">HBBB", 1, 16, 2, 17)) + message(cars[171], spawned, b""))
    write("handlers_vehicles", "enter-bad-door", message(cars[170], spawned, struct.pack(">HBBB", 1, 0, 7, 18)))
    write("handlers_vehicles", "enter-unspawned", message(cars[170], JOINED, struct.pack(">HBBB", 1, 15, 1, 18)))
    write("handlers_vehicles", "wreck", message(cars[178], spawned, struct.pack(">HIB", 1, 5, 1)))
    write("handlers_vehicles", "status-bits",
          message(cars[179], spawned, struct.pack(">HB", 1, 1)) + message(cars[189], spawned, struct.pack(">HB", 1, 1)))
    write("handlers_vehicles", "radio", message(cars[180], spawned, struct.pack(">HB", 1, 200)))
    write("handlers_vehicles", "short", message(cars[178], spawned, b"\x00"))

    players = family([155, 156, 157, 164, 165, 166, 167, 168, 169, 172, 173, 174, 175, 176, 185])
    vec = lambda x, y, z: block("3f", x, y, z)
    launch = b"\x10" + vec(10.0, 20.0, 5.0) + vec(0, 1, 0) + block("4f", 0, 0, 0, 1)
    write("handlers_players", "typing", message(players[155], JOINED, b"") + message(players[156], JOINED, b""))
    write("handlers_players", "scoreboard", message(players[157], JOINED | ADMIN, b""))
    write("handlers_players", "actions", message(players[168], JOINED, b"\x01\x02") +
          message(players[169], JOINED, b"\x00\x00\x00\x07\x01\x02") + message(players[172], JOINED, b"\x01\x02\x03"))
    write("handlers_players", "shots", message(players[173], JOINED | SPAWN | 0x30, b"\x1c" + vec(9e9, 0, 0) + vec(1, 2, 3)) * 3)
    write("handlers_players", "projectiles",
          message(players[174], JOINED | SPAWN, launch) * 5 +
          message(players[175], JOINED | SPAWN, struct.pack(">H", 1) + vec(10.0, 20.0, 5.0) + b"\x00\x00"))
    write("handlers_players", "weapon-removed", message(players[176], JOINED | SPAWN, b"\x18"))
    write("handlers_players", "client-value", message(players[185], CONNECTED, b"\x01" * 8) +
          message(players[185], JOINED, b"\x02" * 8))

    any_ids = [(152, CONNECTED, join_request()), (161, JOINED, u16_text(b"hi")), (187, JOINED, b"\x01"),
               (185, CONNECTED, b"\x00" * 8), (256, JOINED, b""), (300, JOINED, b"\xff" * 4), (27, JOINED, b"")]
    for i, (ident, flags, payload) in enumerate(any_ids):
        write("handlers_any", "id-%d" % ident, message(0, flags, payload, any_id=ident))

    def query(op, extra=b"", sender=0):
        datagram = b"TAZU" + b"\x01\x02\x03\x04\x05\x06" + op + extra
        return bytes([sender, 0, 255, len(datagram)]) + datagram

    write("query", "info", b"\x00" + query(b"i"))
    write("query", "clients-full", b"\x01" + query(b"c"))
    write("query", "ping", b"\x00" + query(b"p", b"abcd"))
    write("query", "ping-long", b"\x00" + query(b"p", b"abcde"))
    write("query", "throttled", b"\x0a" + query(b"i", sender=200) * 4)

    write("config_line", "servername", b"servername My Server")
    write("config_line", "maxplayers", b"maxplayers 100")
    write("config_line", "file", b"servername A\r\nport 8192\nmaxplayers -5\n#comment\nplugins a b c\n" +
          b"gamemode " + b"g" * 600 + b"\r\n")

    write("banlist", "two", b"1.2.3.4\n10.0.*.*\n")
    write("banlist", "long", b"123.123.123.123.123.123 \t5.6.7.8\r\n")


if __name__ == "__main__":
    main()
