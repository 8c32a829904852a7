"""Checks of what the MQTT tests read from the broker, as Home Assistant would read it.

  mqtt_check.py config ID SERIAL DEVICE ENTITY BRIDGE EXPIRE VERSION < PAYLOAD
                                                       the discovery config of sensor ID:
                                                       its device's and entity's names
                                                       (ENTITY "null" for none), the
                                                       bridge's status topic, expire_after
                                                       and the reader's version
  mqtt_check.py state SERIAL CELSIUS STATUS [NAME] < PAYLOAD  a state (CELSIUS "null"
                                                       for none; NAME null by default)
  mqtt_check.py older EPOCH < PAYLOADS                 how many states, one a line, are of
                                                       readings taken before EPOCH
"""
import datetime
import json
import sys


def fail(why):
    print(why)
    sys.exit(1)


def config(sensor_id, serial, device_name, entity_name, bridge, expire, version):
    c = json.load(sys.stdin)
    want = {
        "name": None if entity_name == "null" else entity_name,
        "expire_after": int(expire),
        "unique_id": f"zepral6n_{sensor_id}_temperature",
        "state_topic": f"zepral6n/{sensor_id}/state",
        "value_template": "{{ value_json.celsius }}",
        "device_class": "temperature",
        "state_class": "measurement",
        "unit_of_measurement": "\u00b0C",
        "availability": [
            {"topic": f"zepral6n/{sensor_id}/availability"},
            {"topic": bridge},
        ],
        "availability_mode": "all",
    }
    for key, value in want.items():
        if c.get(key) != value:
            fail(f"{key} is {c.get(key)!r}, not {value!r}")
    device = c.get("device", {})
    want_device = {
        "identifiers": [f"zepral6n_{sensor_id}"],
        "name": device_name,
        "model": "ZEPRAL-6N",
        "serial_number": serial,
    }
    for key, value in want_device.items():
        if device.get(key) != value:
            fail(f"device {key} is {device.get(key)!r}, not {value!r}")
    # No firmware version is known; the reader's is the origin's.
    if "sw_version" in device:
        fail(f"the device has a software version: {device['sw_version']!r}")
    origin = c.get("origin", {})
    if origin.get("name") != "zepral6n-read" or origin.get("sw_version") != version:
        fail(f"origin is {origin!r}")


def state(serial, celsius, status, name=None):
    s = json.load(sys.stdin)
    want = {"serial": serial, "celsius": None if celsius == "null" else float(celsius),
            "status": status, "name": name}
    for key, value in want.items():
        if s.get(key) != value:
            fail(f"{key} is {s.get(key)!r}, not {value!r}")
    for key in ("time", "port"):
        if key not in s:
            fail(f"no {key}")


def older(epoch):
    before = datetime.datetime.fromtimestamp(float(epoch), datetime.timezone.utc)
    print(sum(1 for line in sys.stdin
              if datetime.datetime.fromisoformat(json.loads(line)["time"]) < before))


if __name__ == "__main__":
    {"config": config, "state": state, "older": older}[sys.argv[1]](*sys.argv[2:])
