# Shared by the two tests of the packaged collector: the two simulated sensors it reads
# (one with a serial number, one without) in the fake trees, and what node_exporter's
# textfile collector must then export of the file in DIR.
collector_sensors() {
  add_sensor ttyACM0 5D8A3F21 --value 235
  add_sensor ttyACM1 "" --value 218
}
# The labels as dashboards take them: the serial number where there is one, else the
# port (the collector fills in the labels that a series lacks as empty); the ports in the
# info series; and the label-free series of every file.
expect_collector_file() {
  local want
  exported "$1"
  for want in 'zepral6n_temperature_celsius{name="",port="",serial="5D8A3F21"} 23.5' \
    'zepral6n_temperature_celsius{name="",port="/dev/ttyACM1",serial=""} 21.8' \
    'zepral6n_reading_ok{name="",port="",serial="5D8A3F21"} 1' \
    'zepral6n_reading_ok{name="",port="/dev/ttyACM1",serial=""} 1' \
    'zepral6n_sensor_info{name="",port="/dev/ttyACM0",serial="5D8A3F21"} 1' \
    'zepral6n_sensor_info{name="",port="/dev/ttyACM1",serial=""} 1' \
    'zepral6n_readings_failed 0' 'zepral6n_sensors_found 2'; do
    grep -Fqx "$want" "$T/exported" || fail "no $want among: $(cat "$T/exported")"
  done
  grep -Eqx 'zepral6n_last_write_timestamp_seconds [0-9.e+]+' "$T/exported" ||
    fail "no time of the file among: $(cat "$T/exported")"
}
