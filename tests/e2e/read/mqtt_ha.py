"""Home Assistant as the reader meets it on the broker, over paho-mqtt.

  mqtt_ha.py birth PORT DISCOVERY_PREFIX ID

Subscribes to the discovery configs; once the config of sensor ID has come, subscribes
to the state topic that it names (Home Assistant subscribes only then), publishes the
birth message (DISCOVERY_PREFIX/status online) and prints how many milliseconds passed
until the first state after it and whether the config came again before it. Fails
when no state comes within 20 s.
"""
import json
import sys
import threading
import time

import paho.mqtt.client as mqtt


def birth(port, prefix, sensor_id):
    config_topic = f"{prefix}/sensor/zepral6n_{sensor_id}/temperature/config"
    got_config, got_state = threading.Event(), threading.Event()
    seen = {"state_topic": None, "configs_after_birth": 0, "born": None, "state_at": None}

    def on_message(client, _, msg):
        if msg.topic == config_topic and msg.payload:
            if seen["born"] is not None:
                seen["configs_after_birth"] += 1
            elif not got_config.is_set():
                seen["state_topic"] = json.loads(msg.payload)["state_topic"]
                got_config.set()
        elif msg.topic == seen["state_topic"] and seen["born"] is not None:
            if seen["state_at"] is None:
                seen["state_at"] = time.monotonic()
                seen["configs_before_state"] = seen["configs_after_birth"]
            got_state.set()

    client = mqtt.Client(client_id="fake-home-assistant")
    client.on_message = on_message
    client.connect("127.0.0.1", int(port))
    client.loop_start()
    client.subscribe(f"{prefix}/sensor/+/temperature/config", 1)
    if not got_config.wait(20):
        sys.exit(f"no config of {sensor_id}")
    client.subscribe(seen["state_topic"], 0)
    time.sleep(0.3)  # the subscription taken; any state before the birth is not counted
    seen["born"] = time.monotonic()
    client.publish(f"{prefix}/status", "online", 1)
    if not got_state.wait(20):
        sys.exit("no state within 20 s of the birth message")
    print(f"{round((seen['state_at'] - seen['born']) * 1000)} {seen['configs_before_state']}")
    client.loop_stop()
    client.disconnect()


if __name__ == "__main__":
    {"birth": birth}[sys.argv[1]](*sys.argv[2:])
