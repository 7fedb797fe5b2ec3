#!/usr/bin/env python3
"""Writes the hand-made seed inputs of each fuzz target into corpus/<target>/.

The seeds are small, valid or nearly valid inputs that reach each rule once;
the fuzzer grows the rest. Inputs found by fuzzing (regressions) are added to
the same folders by hand and are not made here.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
MAGIC = 0x44494749


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# --- addp_answer: control byte, [magic], [filter MAC], datagram -------------
def field(code, value):
    return bytes([code, len(value)]) + value


def datagram(fields, magic=MAGIC, kind=2, declared=None):
    payload = b"".join(fields)
    length = len(payload) if declared is None else declared
    return struct.pack(">IHH", magic, kind, length) + payload


MAC = bytes([0x02, 0, 0, 0, 0, 0x07])
BASIC = [
    field(1, MAC),
    field(2, bytes([192, 168, 1, 27])),
    field(3, bytes([255, 255, 255, 0])),
    field(11, bytes([192, 168, 1, 1])),
    field(16, b"\x01"),
    field(4, b"Device 7"),
    field(6, b"\x0e"),
]


def addp_seeds():
    t = "addp_answer"
    write(t, "discovery-basic", b"\x00" + datagram(BASIC))
    write(t, "product-name-no-ports",
          b"\x00" + datagram([field(1, MAC), field(13, b"Linea 4")]))
    write(t, "every-extra-field", b"\x00" + datagram([
        field(1, MAC), field(5, b"five"), field(7, b"\x07"), field(8, b"eight"),
        field(12, b"\x01\x02"), field(14, b"\x00\x00\x01\x02"), field(15, bytes(4)),
        field(18, b"\x04"), field(224, bytes(range(40))), field(225, b"\x12\x34"),
        field(226, b"skipped"), field(227, b"\x01"), field(228, b"\x00\x00\x00\x09"),
        field(229, bytes(range(20))), field(230, b"\xff\xff"),
        field(231, b"\x00\x01\x00\x02\x00\x01\x07"), field(200, b""),
    ]))
    write(t, "long-text", b"\x00" + datagram([field(1, MAC), field(4, b"n" * 255)] * 2))
    write(t, "bad-address-length",
          b"\x00" + datagram([field(2, bytes(5))] + BASIC))
    write(t, "no-mac", b"\x00" + datagram(BASIC[1:]))
    write(t, "wrong-magic", b"\x00" + datagram(BASIC, magic=MAGIC ^ 1))
    write(t, "command-refused", b"\x04" + datagram(
        [field(1, MAC), field(10, b"\x01"), field(17, b"\x01"), field(9, b"Invalid password")],
        kind=4))
    write(t, "reboot-done", b"\x08" + datagram([field(1, MAC), field(10, b"\x00")], kind=6))
    write(t, "dhcp-own-type", b"\x10" + datagram([field(1, MAC), field(10, b"\x00")], kind=8))
    write(t, "filter-match", b"\x20" + MAC + datagram(BASIC))
    write(t, "filter-other", b"\x20" + bytes([2, 0, 0, 0, 0, 9]) + datagram(BASIC))
    write(t, "own-magic", b"\x01" + struct.pack(">I", 0x12345678)
          + datagram(BASIC, magic=0x12345678))
    write(t, "datagram-magic", b"\x02" + datagram(BASIC, magic=0))
    write(t, "declared-longer", b"\x00" + datagram(BASIC, declared=1400))
    write(t, "declared-past-buffer", b"\x00" + datagram([field(1, MAC)] * 200, declared=0xFFFF))
    write(t, "oversize", b"\x00" + datagram(BASIC + [field(200, b"x" * 250)] * 6))
    write(t, "short", b"\x00" + datagram([])[:6])
    # Regression: a datagram of nothing but distinct list values (field 231)
    # once cost a walk of the whole list per value, about a quarter of a
    # million steps per datagram, enough for a flood of them to starve a
    # search of the real answers.
    values = b"".join(struct.pack(">H", v) for v in range(5 * 127))
    write(t, "list-231-full", b"\x00" + datagram(
        [field(231, values[k * 254:(k + 1) * 254]) for k in range(5)] + [field(1, MAC)]))


# --- module_list: k, k chunk lengths, file ----------------------------------
EDITOR = ["New Device", "192.168.100.100", "2101", "INPUT 1", "INPUT 2", "INPUT 3",
          "INPUT 4", "INPUT 5", "OUTPUT 1", "OUTPUT 2", "OUTPUT 3", "OUTPUT 4",
          "OUTPUT 5", "500"]


def record(name, end=b"\r\n", fields=None):
    lines = list(fields or ([name] + EDITOR[1:]))
    return b"".join(line.encode("latin-1") + end for line in lines) + end


def list_seeds():
    t = "module_list"
    plain = b"\x00"
    write(t, "empty", plain)
    write(t, "one-empty-line", plain + b"\r\n")
    write(t, "one-record", plain + record("New Device"))
    write(t, "two-records-lf", plain + record("A", b"\n") + record("B", b"\n"))
    write(t, "extra-empty-line", plain + record("A") + b"\r\n" + record("B"))
    write(t, "fifteen-lines", plain + record("A", fields=["A"] + EDITOR[1:] + ["extra"]))
    write(t, "short-record", plain + record("A", fields=EDITOR[:10]) + record("B"))
    write(t, "long-lines", plain + record("A", fields=["N" * 40] + EDITOR[1:13] + ["5" * 600]))
    write(t, "unfinished-last", plain + record("A") + record("B")[:-2])
    write(t, "lone-cr", plain + record("A\rB") + b"\r")
    write(t, "cp1252", plain + record("Caf\xe9 \x80", fields=None))
    write(t, "fifty-one", plain + b"".join(record("M%02d" % i) for i in range(51)))
    # The read bound: fifty records with every line at 31 bytes fill it exactly.
    full = b"".join(record("", fields=[("M%02d-%02d" % (i, f)).ljust(31, "f") for f in range(14)])
                    for i in range(50))
    write(t, "past-bound", plain + full + b"\r\n")
    write(t, "stray-empty-lines", plain + b"\r\n\r\n" + record("A") + b"\r\n")
    write(t, "empty-name", plain + record("A") + b"\r\n" + record("", fields=EDITOR[1:]))
    # Chunked: lengths 1, 7 and 4096 in turn.
    write(t, "chunked", b"\x03\x01\x07\x00" + record("A") + record("B"))
    write(t, "chunked-cr-split", b"\x01\x01" + record("A") + b"\r")


# --- module_answer: exchange byte, module's bytes ----------------------------
def frame(code, data=None, skew=0):
    body = bytes([2 if data is not None else 1, code]) + (bytes([data]) if data is not None else b"")
    s = sum(body) + skew
    return b"\x02" + body + bytes([s & 0xFF, (s >> 8) & 0xFF, 0x0D])


def answer_seeds():
    t = "module_answer"
    read_in, read_out, set_out = b"\x00", b"\x01", b"\x02"
    write(t, "inputs-2-and-5", read_in + frame(ord("I"), 0x12))
    write(t, "data-is-cr", read_in + frame(ord("I"), 0x0D))
    write(t, "early-cr-checksum", read_in + bytes([0x02, 0x02, 0x00, 0x0B, 0x0D, 0x00, 0x0D]))
    write(t, "own-echo", read_in + frame(ord("?")) + frame(ord("I"), 1))
    write(t, "nak", read_out + frame(0x15))
    write(t, "bad-checksum", read_out + frame(ord("O"), 3, skew=1) + frame(ord("O"), 3))
    write(t, "outputs", read_out + frame(ord("O"), 0x1F))
    write(t, "set-ack", set_out + frame(0x06, 0x05))
    write(t, "set-echo-then-ack", set_out + frame(ord("I"), 0x0D) + frame(0x06, 0x0D))
    write(t, "set-other-outputs", set_out + frame(0x06, 0x01))
    write(t, "set-nak", set_out + frame(0x15))
    write(t, "set-bad-checksum", set_out + frame(0x06, 0x05, skew=256) + frame(0x06, 0x05))
    write(t, "long-noise", set_out + bytes((i * 37) & 0xFF for i in range(300)))


# --- switch_command: prefix LF topic LF payload -----------------------------
def command_seeds():
    t = "switch_command"

    def message(topic, payload, prefix=b"kavrel"):
        return prefix + b"\n" + topic + b"\n" + payload

    write(t, "on", message(b"kavrel/pompa-nord/output/4/set", b"ON"))
    write(t, "false-mixed-case", message(b"kavrel/x/output/1/set", b"FaLsE"))
    write(t, "two-level-prefix", message(b"site/hall-1/m2/output/5/set", b"0", b"site/hall-1"))
    write(t, "output-six", message(b"kavrel/x/output/6/set", b"1"))
    write(t, "output-minus-one", message(b"kavrel/x/output/-1/set", b"1"))
    write(t, "uppercase-id", message(b"kavrel/Quadro/output/3/set", b"on"))
    write(t, "empty-id", message(b"kavrel//output/3/set", b"on"))
    write(t, "id-with-output", message(b"kavrel/a/output/b/output/3/set", b"on"))
    write(t, "control-bytes", message(b"kavrel/\x1b[2J/output/3/set\x07", b"O\x00N\x9b"))
    write(t, "c1-in-utf8", message(b"kavrel/\xc2\x9b31m/output/3/set", b"\xc2\x85"))
    write(t, "long-payload", message(b"kavrel/x/output/2/set", b"1" * 100))
    write(t, "line-end", message(b"kavrel/x/output/2/set", b"ON\n"))


# --- addpctl_plan: the plan's bytes -------------------------------------------
def plan_seeds():
    t = "addpctl_plan"
    header = b"mac,mode,ip,mask,gateway\n"
    fixed = b"02:00:00:00:00:01,static,198.51.100.21,255.255.255.0,198.51.100.1\n"
    dhcp = b"02-00-00-00-00-02,DHCP, , ,\t\n"
    write(t, "good", header + fixed + dhcp)
    write(t, "bom-crlf-comments",
          b"\xef\xbb\xbf# hall 2\r\n\r\n MAC , Mode,IP,Mask,Gateway \r\n"
          + fixed.replace(b"\n", b"\r\n") + b"  # spare\r\n" + dhcp)
    write(t, "nul-in-field", header + fixed[:-1] + b"\0; rm -rf /\n")
    write(t, "escape-in-mode", header + b"02:00:00:00:00:01,dh\x1b[2Jcp,,,\n")
    write(t, "utf16", b"\xff\xfe" + (header + fixed).decode().encode("utf-16-le"))
    write(t, "cr-only", (header + fixed).replace(b"\n", b"\r"))
    write(t, "quoted", header + b'"02:00:00:00:00:01",dhcp,,,\n')
    write(t, "commas", header + b"," * 300 + b"\n")
    write(t, "repeats", header + fixed + fixed.replace(b":01,", b":03,") + dhcp + dhcp)
    write(t, "address-rules",
          header + b"02:00:00:00:00:01,static,192.0.2.255,255.255.255.0,192.0.2.1\n"
          + b"02:00:00:00:00:03,static,192.0.2.9,255.0.255.0,192.0.2.1\n"
          + b"03:00:00:00:00:01,dhcp,,,\nff:ff:ff:ff:ff:ff,dhcp,,,\n")
    write(t, "bad-words", header + b"02:00:00:00:00:0g,dhcp,,,\n02:00:00:00:00:04,fixed,,,\n"
          + b"02:00:00:00:00:05,dhcp,1,,\n02:00:00:00:00:06,static,,,\n")
    write(t, "many-of-a-kind", header + b"zz,dhcp,,,\n" * 14)


if __name__ == "__main__":
    addp_seeds()
    list_seeds()
    answer_seeds()
    command_seeds()
    plan_seeds()
    sys.exit(0)
