#!/usr/bin/env bash
# Without --port the program uses the one sensor that the monitor's port list would
# offer; with none or several it says so and lists them. Runs on fake /dev and
# /sys/class/tty trees, with the simulated sensor linked in as the sensor's ports.
source "$(dirname "$0")/lib.sh"
fake_system
start_sim --value 235 --link "$T/dev/ttyACM0"

note one sensor
usb_port ttyACM0 0483 a26a
run_read_in_fake_system --format value
expect 0 '23\.5' ""

note a port named by its /dev/serial/by-id link is the listed sensor, serial number and all
usb_port ttyACM0 0483 a26a usb SN-1
mkdir -p "$T/dev/serial/by-id"
ln -s ../../ttyACM0 "$T/dev/serial/by-id/usb-ZEPRAL_ZEPRAL-6N_SN-1-if00"
for port in /dev/serial/by-id/usb-ZEPRAL_ZEPRAL-6N_SN-1-if00 /dev/ttyACM0; do
  run_read_in_fake_system --port "$port" --format csv
  expect 0 "time,port,serial,name,celsius,status"$'\n'"$RFC3339,/dev/ttyACM0,SN-1,,23\\.5,ok" "" || fail "$port"
done
rm -rf "$T/dev/serial"
usb_port ttyACM0 0483 a26a

note the listing opens no ttyS port
# On-board UARTs are never the sensor; opening one would pulse its modem lines. A FIFO
# named ttyS0 tells of an open: the reader of it below gets past its own open only then.
mkfifo "$T/dev/ttyS0"
(exec 3<"$T/dev/ttyS0" && : >"$T/ttyS0.opened") &
opener=$!
run_read_in_fake_system --format value
expect 0 '23\.5' ""
wait_until 1 test -e "$T/ttyS0.opened" && fail "zepral6n-read opened ttyS0"
kill "$opener" 2>/dev/null
rm "$T/dev/ttyS0"

note one sensor among other serial ports
usb_port ttyUSB0 0403 6001
usb_port ttyACM3 0483 A26a
run_read_in_fake_system --format value
expect 0 '23\.5' ""

note two sensors
ln -s "$PORT" "$T/dev/ttyACM1"
usb_port ttyACM1 0483 A26A
before=$(sim_requests)
run_read_in_fake_system
expect 2 "$STAMP: no port" "zepral6n-read: several sensors found: /dev/ttyACM0 \(no serial number\), /dev/ttyACM1 \(no serial number\); choose one with --port or --serial, or read them all with --all"
[ "$(sim_requests)" = "$before" ] || fail "a port was used"
run_read_in_fake_system --port /dev/ttyACM1 --format value
expect 0 '23\.5' ""

note serial ports but no sensor
rm -rf "$T/tty/ttyACM0" "$T/tty/ttyACM1"
run_read_in_fake_system
expect 2 "$STAMP: no port" "zepral6n-read: no sensor found among the serial ports"

note no serial ports at all
rm -f "$T/dev/ttyACM0" "$T/dev/ttyACM1" "$T/dev/ttyACM3" "$T/dev/ttyUSB0"
run_read_in_fake_system
expect 2 "$STAMP: no port" "zepral6n-read: No serial ports found!"

note a port that cannot be described is left out, and the sensor read
# name | set-up of the broken port beside the sensor | the file the line names
ln -s "$PORT" "$T/dev/ttyACM0"
usb_port ttyACM0 0483 a26a
broken=(
  "dangling_device_link|: >\"\$T/dev/ttyS0\"; mkdir -p \"\$T/tty/ttyS0\"; ln -s ../nowhere \"\$T/tty/ttyS0/device\"|/sys/class/tty/ttyS0/device"
  "empty_serial_of_an_adapter|usb_port ttyUSB0 0403 6001; : >\"\$T/tty/.usb/ttyUSB0/serial\"|/sys/class/tty/.usb/ttyUSB0/serial"
  "adapter_unplugged_during_the_listing|usb_port ttyUSB1 0403 6001; rm -rf \"\$T/tty/.usb/ttyUSB1\"|/sys/class/tty/ttyUSB1/device"
)
for row in "${broken[@]}"; do
  IFS='|' read -r name setup file <<<"$row"
  note "$name"
  eval "$setup"
  run_read_in_fake_system --format value
  expect 0 '23\.5' "zepral6n-read: /dev/tty[SU].* left out: .*$file.*"
  # --all reads the sensor in the same slot.
  run_read_in_fake_system --all --format value
  expect 0 '23\.5' "zepral6n-read: /dev/tty[SU].* left out: .*$file.*"
  rm -rf "$T/dev/ttyS0" "$T/tty/ttyS0" "$T/dev/ttyUSB0" "$T/tty/ttyUSB0" "$T/tty/.usb/ttyUSB0" \
    "$T/dev/ttyUSB1" "$T/tty/ttyUSB1"
done

note the sensor itself cannot be described: left out, so none is found
chmod 000 "$T/tty/.usb/ttyACM0/idVendor"
if [ -r "$T/tty/.usb/ttyACM0/idVendor" ] && [ "$(id -u)" -eq 0 ]; then
  # Root reads the file all the same; make it a directory, which no one can read as text.
  rm -f "$T/tty/.usb/ttyACM0/idVendor"
  mkdir "$T/tty/.usb/ttyACM0/idVendor"
fi
run_read_in_fake_system
expect 2 "$STAMP: no port" "zepral6n-read: /dev/ttyACM0 left out: .*idVendor.*"$'\n'"zepral6n-read: no sensor found among the serial ports"
echo PASS
