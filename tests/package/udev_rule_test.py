#!/usr/bin/python3
"""The sensor's udev rule, run over device chains as udev would run it.

udevadm test only accepts devices on a real sysfs, which has no sensor here, so this
reads the rule syntax itself: match and assignment keys, GOTO and LABEL, and ATTRS and
SUBSYSTEMS looking up the chain of parents with all of a line's parent keys matching
on one and the same device. Keys it does not know fail the test rather than being
skipped. Usage: udev_rule_test.py RULES_FILE
"""
import fnmatch
import os
import re
import sys
import unittest

RULES = sys.argv.pop(1) if len(sys.argv) > 1 else None

TOKEN = re.compile(r'\s*([A-Z_]+)(?:\{([^}]*)\})?\s*(==|!=|\+=|-=|:=|=)\s*"([^"]*)"\s*(?:,|$)')
DEVICE_KEYS = {"ACTION", "SUBSYSTEM", "KERNEL", "ATTR", "ENV", "TAG"}
PARENT_KEYS = {"SUBSYSTEMS", "KERNELS", "ATTRS"}


def parse(text):
    """Gives the rule lines as lists of (key, attribute, operator, value)."""
    lines = []
    for number, line in enumerate(text.replace("\\\n", "").splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        tokens, pos = [], 0
        while pos < len(line):
            m = TOKEN.match(line, pos)
            if not m:
                raise ValueError(f"line {number}: cannot read {line[pos:]!r}")
            tokens.append(m.groups())
            pos = m.end()
        lines.append(tokens)
    return lines


def matches(pattern, value):
    # A value matches any of the |-separated shell patterns; sysfs' trailing newline
    # does not count.
    value = (value or "").rstrip()
    return any(fnmatch.fnmatchcase(value, p) for p in pattern.split("|"))


def device_value(event, key, attr):
    device = event["chain"][0]
    return {
        "ACTION": event["action"],
        "SUBSYSTEM": device["subsystem"],
        "KERNEL": device["kernel"],
        "ATTR": device["attrs"].get(attr),
        "ENV": event["env"].get(attr),
        "TAG": " ".join(sorted(event["tags"])),
    }[key]


def parent_matches(device, key, attr, pattern):
    value = {"SUBSYSTEMS": device["subsystem"], "KERNELS": device["kernel"],
             "ATTRS": device["attrs"].get(attr)}[key]
    return value is not None and matches(pattern, value)


def run(rules, action, chain):
    """Runs the rules over one event; gives its tags and properties."""
    event = {"action": action, "chain": chain, "env": {}, "tags": set()}
    skip_to = None
    for tokens in rules:
        key0, _, _, value0 = tokens[0]
        if key0 == "LABEL":
            if skip_to == value0:
                skip_to = None
            continue
        if skip_to is not None:
            continue
        tests = [t for t in tokens if t[2] in ("==", "!=")]
        for key, attr, op, pattern in tests:
            if key not in DEVICE_KEYS | PARENT_KEYS:
                raise ValueError(f"unknown match key {key}")
        ok = all(matches(p, device_value(event, k, a)) == (op == "==")
                 for k, a, op, p in tests if k in DEVICE_KEYS)
        parent_tests = [t for t in tests if t[0] in PARENT_KEYS]
        if ok and parent_tests:
            ok = any(all(parent_matches(d, k, a, p) == (op == "==") for k, a, op, p in parent_tests)
                     for d in chain)
        if not ok:
            continue
        for key, attr, op, value in tokens:
            if op in ("==", "!="):
                continue
            if key == "TAG" and op == "+=":
                event["tags"].add(value)
            elif key == "ENV" and op == "=":
                event["env"][attr] = value
            elif key == "GOTO" and op == "=":
                skip_to = value
            else:
                raise ValueError(f"unknown assignment {key} {op}")
    return event["tags"], event["env"]


def usb_device(kernel, vendor, product):
    return {"subsystem": "usb", "kernel": kernel,
            "attrs": {"idVendor": vendor, "idProduct": product, "devnum": "5"}}


ROOT_HUB = usb_device("usb1", "1d6b", "0002")
INTERFACE = {"subsystem": "usb", "kernel": "1-1:1.0",
             "attrs": {"bInterfaceClass": "02", "bInterfaceNumber": "00"}}
PCI = {"subsystem": "pci", "kernel": "0000:00:14.0", "attrs": {"vendor": "0x8086"}}


def tty_chain(vendor, product, hub=ROOT_HUB):
    """ttyACM0 on the CDC-ACM interface of a USB device, as sysfs lays them out."""
    tty = {"subsystem": "tty", "kernel": "ttyACM0", "attrs": {"dev": "166:0"}}
    return [tty, INTERFACE, usb_device("1-1", vendor, product), hub, PCI]


SENSOR = tty_chain("0483", "a26a")

# name, action, chain from the event's device up, whether the rule claims it
CASES = [
    ("sensor_added", "add", SENSOR, True),
    ("sensor_retriggered", "change", SENSOR, True),
    ("sensor_removed", "remove", SENSOR, False),
    ("same_vendor_other_product", "add", tty_chain("0483", "5740"), False),
    ("other_vendor_same_product", "add", tty_chain("1a86", "a26a"), False),
    ("ids_on_two_devices", "add", tty_chain("0483", "5740", usb_device("usb1", "1d6b", "a26a")), False),
    ("sensor_usb_device_itself", "add", SENSOR[2:], False),
    ("sensor_interface_itself", "add", SENSOR[1:], False),
    ("serial_port_without_usb", "add",
     [{"subsystem": "tty", "kernel": "ttyS0", "attrs": {"type": "4"}},
      {"subsystem": "platform", "kernel": "serial8250", "attrs": {}}], False),
]


class sensorRule(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(RULES, encoding="utf-8") as f:
            cls.rules = parse(f.read())

    def test_claims_only_the_sensors_tty(self):
        for name, action, chain, claimed in CASES:
            with self.subTest(name):
                tags, env = run(self.rules, action, chain)
                if claimed:
                    self.assertEqual(tags, {"uaccess"})
                    self.assertEqual(env, {"ID_MM_DEVICE_IGNORE": "1"})
                else:
                    self.assertEqual(tags, set())
                    self.assertEqual(env, {})

    def test_sorts_before_the_seat_rules(self):
        # 73-seat-late.rules turns the uaccess tag into the seat's ACL; a tag set in a
        # file that sorts after it comes too late.
        self.assertLess(os.path.basename(RULES), "73-seat-late.rules")


if __name__ == "__main__":
    unittest.main(verbosity=2)
