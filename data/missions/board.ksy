# SPDX-License-Identifier: GPL-3.0-or-later
meta:
  id: board
  title: The experiment board's telemetry frame
  endian: le
doc: |
  The experiment board's telemetry frame, as the built-in decoding reads it: an AX.25 UI
  frame (a repeater path allowed) whose information field holds the frame type, two
  UNIX times, two experiment blocks of 24 little-endian ADC words (LM124 and LM139
  supply and input currents, then their eight voltages) and six temperature words.
  The ADC reads 0 to 5 V in 1024 steps; a current is the voltage over its resistor
  (4200 and 5640 ohms for the supply currents, 18.04 Mohms for the inputs of the first
  block and 8.2 Mohms for those of the second); a temperature is a signed count of
  quarter degrees Celsius. The built-in decoding stays the default for these frames:
  this description claims no source callsign, --mission board picks it. It differs
  from the built-in decoding where a frame is short (the fields after the end are
  missing here, the built-in decoding gives its fallbacks) and for callsign bytes with
  their lowest bit set (rotated here, shifted there).
  :field destination_callsign: header.destination.callsign_raw.callsign
  :field destination_ssid: header.destination.ssid_byte.ssid
  :field source_callsign: header.source.callsign_raw.callsign
  :field source_ssid: header.source.ssid_byte.ssid
  :field frame_type: info.frame_type
  :field tm_timestamp_unix: info.tm_timestamp [s] TM timestamp
  :field experiment_date_unix: info.experiment_date [s] Experiment date
  :field sensor1_temperature_degC: info.temperatures.sensor1_temperature [degC] Sensor 1 temperature
  :field sensor1_mean_degC: info.temperatures.sensor1_mean [degC] Sensor 1 mean
  :field sensor1_stddev_degC: info.temperatures.sensor1_stddev [degC] Sensor 1 standard deviation
  :field sensor2_temperature_degC: info.temperatures.sensor2_temperature [degC] Sensor 2 temperature
  :field sensor2_mean_degC: info.temperatures.sensor2_mean [degC] Sensor 2 mean
  :field sensor2_stddev_degC: info.temperatures.sensor2_stddev [degC] Sensor 2 standard deviation
  :field lm124_exp1_iccp_A: info.exp1.lm124_iccp [A] LM124 exp1 iccp
  :field lm124_exp1_iccm_A: info.exp1.lm124_iccm [A] LM124 exp1 iccm
  :field lm124_exp1_iinp_A: info.exp1.lm124_iinp [A] LM124 exp1 iinp
  :field lm124_exp1_iinm_A: info.exp1.lm124_iinm [A] LM124 exp1 iinm
  :field lm124_exp1_vsh1_V: info.exp1.lm124_vsh1 [V] LM124 exp1 vsh1
  :field lm124_exp1_vsh2_V: info.exp1.lm124_vsh2 [V] LM124 exp1 vsh2
  :field lm124_exp1_vsh3_V: info.exp1.lm124_vsh3 [V] LM124 exp1 vsh3
  :field lm124_exp1_vsh4_V: info.exp1.lm124_vsh4 [V] LM124 exp1 vsh4
  :field lm124_exp1_vsl1_V: info.exp1.lm124_vsl1 [V] LM124 exp1 vsl1
  :field lm124_exp1_vsl2_V: info.exp1.lm124_vsl2 [V] LM124 exp1 vsl2
  :field lm124_exp1_vsl3_V: info.exp1.lm124_vsl3 [V] LM124 exp1 vsl3
  :field lm124_exp1_vsl4_V: info.exp1.lm124_vsl4 [V] LM124 exp1 vsl4
  :field lm124_exp2_iccp_A: info.exp2.lm124_iccp [A] LM124 exp2 iccp
  :field lm124_exp2_iccm_A: info.exp2.lm124_iccm [A] LM124 exp2 iccm
  :field lm124_exp2_iinp_A: info.exp2.lm124_iinp [A] LM124 exp2 iinp
  :field lm124_exp2_iinm_A: info.exp2.lm124_iinm [A] LM124 exp2 iinm
  :field lm124_exp2_vsh1_V: info.exp2.lm124_vsh1 [V] LM124 exp2 vsh1
  :field lm124_exp2_vsh2_V: info.exp2.lm124_vsh2 [V] LM124 exp2 vsh2
  :field lm124_exp2_vsh3_V: info.exp2.lm124_vsh3 [V] LM124 exp2 vsh3
  :field lm124_exp2_vsh4_V: info.exp2.lm124_vsh4 [V] LM124 exp2 vsh4
  :field lm124_exp2_vsl1_V: info.exp2.lm124_vsl1 [V] LM124 exp2 vsl1
  :field lm124_exp2_vsl2_V: info.exp2.lm124_vsl2 [V] LM124 exp2 vsl2
  :field lm124_exp2_vsl3_V: info.exp2.lm124_vsl3 [V] LM124 exp2 vsl3
  :field lm124_exp2_vsl4_V: info.exp2.lm124_vsl4 [V] LM124 exp2 vsl4
  :field lm139_exp1_iccp_A: info.exp1.lm139_iccp [A] LM139 exp1 iccp
  :field lm139_exp1_iccm_A: info.exp1.lm139_iccm [A] LM139 exp1 iccm
  :field lm139_exp1_iinp_A: info.exp1.lm139_iinp [A] LM139 exp1 iinp
  :field lm139_exp1_iinm_A: info.exp1.lm139_iinm [A] LM139 exp1 iinm
  :field lm139_exp1_vsh1_V: info.exp1.lm139_vsh1 [V] LM139 exp1 vsh1
  :field lm139_exp1_vsh2_V: info.exp1.lm139_vsh2 [V] LM139 exp1 vsh2
  :field lm139_exp1_vsh3_V: info.exp1.lm139_vsh3 [V] LM139 exp1 vsh3
  :field lm139_exp1_vsh4_V: info.exp1.lm139_vsh4 [V] LM139 exp1 vsh4
  :field lm139_exp1_vsl1_V: info.exp1.lm139_vsl1 [V] LM139 exp1 vsl1
  :field lm139_exp1_vsl2_V: info.exp1.lm139_vsl2 [V] LM139 exp1 vsl2
  :field lm139_exp1_vsl3_V: info.exp1.lm139_vsl3 [V] LM139 exp1 vsl3
  :field lm139_exp1_vsl4_V: info.exp1.lm139_vsl4 [V] LM139 exp1 vsl4
  :field lm139_exp2_iccp_A: info.exp2.lm139_iccp [A] LM139 exp2 iccp
  :field lm139_exp2_iccm_A: info.exp2.lm139_iccm [A] LM139 exp2 iccm
  :field lm139_exp2_iinp_A: info.exp2.lm139_iinp [A] LM139 exp2 iinp
  :field lm139_exp2_iinm_A: info.exp2.lm139_iinm [A] LM139 exp2 iinm
  :field lm139_exp2_vsh1_V: info.exp2.lm139_vsh1 [V] LM139 exp2 vsh1
  :field lm139_exp2_vsh2_V: info.exp2.lm139_vsh2 [V] LM139 exp2 vsh2
  :field lm139_exp2_vsh3_V: info.exp2.lm139_vsh3 [V] LM139 exp2 vsh3
  :field lm139_exp2_vsh4_V: info.exp2.lm139_vsh4 [V] LM139 exp2 vsh4
  :field lm139_exp2_vsl1_V: info.exp2.lm139_vsl1 [V] LM139 exp2 vsl1
  :field lm139_exp2_vsl2_V: info.exp2.lm139_vsl2 [V] LM139 exp2 vsl2
  :field lm139_exp2_vsl3_V: info.exp2.lm139_vsl3 [V] LM139 exp2 vsl3
  :field lm139_exp2_vsl4_V: info.exp2.lm139_vsl4 [V] LM139 exp2 vsl4
seq:
  - id: header
    type: ax25_header
  - id: info
    type: info
types:
  ax25_header:
    seq:
      - id: destination
        type: address
      - id: source
        type: address
      - id: repeaters
        type: address
        repeat: until
        repeat-until: _.ssid_byte.last
        if: not source.ssid_byte.last
        doc: up to eight repeater addresses, the last with its extension bit set
      - id: control
        type: u1
      - id: pid
        type: u1
  address:
    seq:
      - id: callsign_raw
        type: callsign
        size: 6
        process: ror(1)
      - id: ssid_byte
        type: ssid_byte
  callsign:
    doc: An address's six characters, each shifted left by one bit, padded with spaces.
    seq:
      - id: callsign
        type: str
        size: 6
        encoding: ASCII
        pad-right: 0x20
  ssid_byte:
    doc: An address's last byte, C (or H) bit first, its SSID, then the extension bit.
    seq:
      - id: c_bit
        type: b1
      - id: reserved
        type: b2
      - id: ssid
        type: b4
      - id: last
        type: b1
  info:
    seq:
      - id: frame_type
        type: u1
        enum: frame_type
      - id: spare1
        size: 1
      - id: tm_timestamp
        type: u4
        doc: TM timestamp, UNIX seconds
      - id: spare2
        size: 6
      - id: experiment_date
        type: u4
        doc: experiment date, UNIX seconds
      - id: exp1
        type: experiment(18040000)
      - id: exp2
        type: experiment(8200000)
      - id: temperatures
        type: temperatures
      - id: rest
        size-eos: true
    enums:
      frame_type:
        0x00: a
        0x0f: b
        0xff: c
  experiment:
    doc: One experiment block, its words in the order the board sends them.
    params:
      - id: input_ohms
        type: u4
    seq:
      - id: lm124_iccp_raw
        type: u2
      - id: lm139_iccp_raw
        type: u2
      - id: lm124_iccm_raw
        type: u2
      - id: lm139_iccm_raw
        type: u2
      - id: lm124_iinp_raw
        type: u2
      - id: lm139_iinp_raw
        type: u2
      - id: lm124_iinm_raw
        type: u2
      - id: lm139_iinm_raw
        type: u2
      - id: lm124_vsh1_raw
        type: u2
      - id: lm124_vsh2_raw
        type: u2
      - id: lm124_vsh3_raw
        type: u2
      - id: lm124_vsh4_raw
        type: u2
      - id: lm139_vsh1_raw
        type: u2
      - id: lm139_vsh2_raw
        type: u2
      - id: lm139_vsh3_raw
        type: u2
      - id: lm139_vsh4_raw
        type: u2
      - id: lm124_vsl1_raw
        type: u2
      - id: lm124_vsl2_raw
        type: u2
      - id: lm124_vsl3_raw
        type: u2
      - id: lm124_vsl4_raw
        type: u2
      - id: lm139_vsl1_raw
        type: u2
      - id: lm139_vsl2_raw
        type: u2
      - id: lm139_vsl3_raw
        type: u2
      - id: lm139_vsl4_raw
        type: u2
    instances:
      lm124_iccp:
        value: lm124_iccp_raw * 5 * 0.0009765625 / 4200
      lm139_iccp:
        value: lm139_iccp_raw * 5 * 0.0009765625 / 4200
      lm124_iccm:
        value: lm124_iccm_raw * 5 * 0.0009765625 / 5640
      lm139_iccm:
        value: lm139_iccm_raw * 5 * 0.0009765625 / 5640
      lm124_iinp:
        value: lm124_iinp_raw * 5 * 0.0009765625 / input_ohms
      lm139_iinp:
        value: lm139_iinp_raw * 5 * 0.0009765625 / input_ohms
      lm124_iinm:
        value: lm124_iinm_raw * 5 * 0.0009765625 / input_ohms
      lm139_iinm:
        value: lm139_iinm_raw * 5 * 0.0009765625 / input_ohms
      lm124_vsh1:
        value: lm124_vsh1_raw * 5 * 0.0009765625
      lm124_vsh2:
        value: lm124_vsh2_raw * 5 * 0.0009765625
      lm124_vsh3:
        value: lm124_vsh3_raw * 5 * 0.0009765625
      lm124_vsh4:
        value: lm124_vsh4_raw * 5 * 0.0009765625
      lm139_vsh1:
        value: lm139_vsh1_raw * 5 * 0.0009765625
      lm139_vsh2:
        value: lm139_vsh2_raw * 5 * 0.0009765625
      lm139_vsh3:
        value: lm139_vsh3_raw * 5 * 0.0009765625
      lm139_vsh4:
        value: lm139_vsh4_raw * 5 * 0.0009765625
      lm124_vsl1:
        value: lm124_vsl1_raw * 5 * 0.0009765625
      lm124_vsl2:
        value: lm124_vsl2_raw * 5 * 0.0009765625
      lm124_vsl3:
        value: lm124_vsl3_raw * 5 * 0.0009765625
      lm124_vsl4:
        value: lm124_vsl4_raw * 5 * 0.0009765625
      lm139_vsl1:
        value: lm139_vsl1_raw * 5 * 0.0009765625
      lm139_vsl2:
        value: lm139_vsl2_raw * 5 * 0.0009765625
      lm139_vsl3:
        value: lm139_vsl3_raw * 5 * 0.0009765625
      lm139_vsl4:
        value: lm139_vsl4_raw * 5 * 0.0009765625
  temperatures:
    doc: Two sensors' value, mean and standard deviation, in quarter degrees Celsius.
    seq:
      - id: sensor1_temperature_raw
        type: s2
      - id: sensor1_mean_raw
        type: s2
      - id: sensor1_stddev_raw
        type: s2
      - id: sensor2_temperature_raw
        type: s2
      - id: sensor2_mean_raw
        type: s2
      - id: sensor2_stddev_raw
        type: s2
    instances:
      sensor1_temperature:
        value: sensor1_temperature_raw * 0.25
      sensor1_mean:
        value: sensor1_mean_raw * 0.25
      sensor1_stddev:
        value: sensor1_stddev_raw * 0.25
      sensor2_temperature:
        value: sensor2_temperature_raw * 0.25
      sensor2_mean:
        value: sensor2_mean_raw * 0.25
      sensor2_stddev:
        value: sensor2_stddev_raw * 0.25
