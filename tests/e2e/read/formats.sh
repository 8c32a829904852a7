#!/usr/bin/env bash
# One reading in each format from the simulated sensor, for a good reply, a negative
# one and one that is not a reading; the Prometheus text is read back through
# node_exporter's textfile collector.
source "$(dirname "$0")/lib.sh"
start_sim

# name | value the sensor answers with | options | exit | standard output, lines split
# at ; ("()" is one empty line)
cases=(
  "default_is_text|235||0|$STAMP:  23\.5 C"
  "text|235|--format text|0|$STAMP:  23\.5 C"
  "text_negative|-12|--format text|0|$STAMP:  -1\.2 C"
  "text_err|12a4|--format text|4|$STAMP: Err"
  "value|235|--format value|0|23\.5"
  "value_negative|-12|--format=value|0|-1\.2"
  "value_zero|-000|--format value|0|0\.0"
  "value_err|12a4|--format value|4|()"
  "csv|235|--format csv|0|time,port,serial,name,celsius,status;$RFC3339,$PORT,,,23\.5,ok"
  "csv_negative|-12|--format csv|0|time,port,serial,name,celsius,status;$RFC3339,$PORT,,,-1\.2,ok"
  "csv_err|12a4|--format csv|4|time,port,serial,name,celsius,status;$RFC3339,$PORT,,,,err"
  "json|235|--format json|0|\{\"time\":\"$RFC3339\",\"port\":\"$PORT\",\"serial\":null,\"name\":null,\"celsius\":23\.5,\"status\":\"ok\"\}"
  "json_negative|-12|--format json|0|\{\"time\":\"$RFC3339\",\"port\":\"$PORT\",\"serial\":null,\"name\":null,\"celsius\":-1\.2,\"status\":\"ok\"\}"
  "json_err|12a4|--format json|4|\{\"time\":\"$RFC3339\",\"port\":\"$PORT\",\"serial\":null,\"name\":null,\"celsius\":null,\"status\":\"err\"\}"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name value options status out <<<"$row"
  note "$name"
  sim value "$value"
  # shellcheck disable=SC2086 # the options are words
  run_read --port "$PORT" $options
  err=""
  [ "$status" = 4 ] && err="zepral6n-read: $PORT: the reply \"$value\" is not a reading"
  expect "$status" "${out//;/$'\n'}" "$err" || fail "$name"
  case $name in
    json*) $PYTHON -c 'import json, sys; json.loads(sys.stdin.read())' <"$T/out" || fail "$name: not JSON" ;;
  esac
done

# name | value | exit | the temperature sample, "-" for none | the reading's status
prometheus=(
  "prometheus|235|0|23.5|ok"
  "prometheus_negative|-12|0|-1.2|ok"
  "prometheus_err|12a4|4|-|err"
)
mkdir "$T/textfile"
for row in "${prometheus[@]}"; do
  IFS='|' read -r name value status celsius reading <<<"$row"
  note "$name"
  sim value "$value"
  run_read --port "$PORT" --format prometheus
  [ "$STATUS" = "$status" ] || fail "$name: exit status $STATUS"
  cp "$T/out" "$T/textfile/zepral6n.prom"
  exported "$T/textfile"
  expect_exported "$PORT" "$celsius" "$reading" || fail "$name: $(cat "$T/exported")"
done
echo PASS
