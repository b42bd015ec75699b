# A 40-field AX.25 telemetry beacon, for the interpreter's benchmark: the address field,
# then housekeeping words of several widths, bit fields, an enum and scaled values.
meta:
  id: beacon40
  endian: le
enums:
  mode:
    0: safe
    1: nominal
    2: science
seq:
  - {id: dest_callsign, size: 6}
  - {id: dest_ssid, type: u1}
  - {id: src_callsign, size: 6}
  - {id: src_ssid, type: u1}
  - {id: control, type: u1}
  - {id: pid, type: u1}
  - {id: frame_counter, type: u2}
  - {id: uptime, type: u4}
  - {id: mode, type: u1, enum: mode}
  - {id: battery_voltage_raw, type: u2}
  - {id: battery_current_raw, type: s2}
  - {id: battery_temp, type: s1}
  - {id: solar_x_plus, type: u2}
  - {id: solar_x_minus, type: u2}
  - {id: solar_y_plus, type: u2}
  - {id: solar_y_minus, type: u2}
  - {id: solar_z_plus, type: u2}
  - {id: solar_z_minus, type: u2}
  - {id: obc_temp, type: s1}
  - {id: radio_temp, type: s1}
  - {id: rssi, type: s2}
  - {id: rx_packets, type: u2}
  - {id: tx_packets, type: u2}
  - {id: antenna_deployed, type: b1}
  - {id: heater_on, type: b1}
  - {id: payload_on, type: b1}
  - {id: adcs_mode, type: b3}
  - {id: reserved_bits, type: b2}
  - {id: gyro_x, type: s2}
  - {id: gyro_y, type: s2}
  - {id: gyro_z, type: s2}
  - {id: mag_x, type: s2}
  - {id: mag_y, type: s2}
  - {id: mag_z, type: s2}
  - {id: reboot_count, type: u1}
  - {id: last_error, type: u1}
instances:
  battery_voltage: {value: 'battery_voltage_raw * 0.001'}
  battery_current: {value: 'battery_current_raw * 0.1'}
  solar_total: {value: 'solar_x_plus + solar_x_minus + solar_y_plus + solar_y_minus + solar_z_plus + solar_z_minus'}
  is_science: {value: 'mode == mode::science'}
