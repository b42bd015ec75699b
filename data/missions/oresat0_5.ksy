# SPDX-License-Identifier: GPL-3.0-or-later
meta:
  id: oresat0_5
  title: OreSat0.5 AX.25 beacon
  endian: le
  -satellite: OreSat0.5
  -norad: 60525
  -callsigns: [KJ7SAT]
doc: |
  OreSat0.5, a CubeSat of the Portland State Aerospace Society, sends its beacon as
  an AX.25 UI frame from KJ7SAT-11 to SPACE-0, its data little-endian CANopen objects of
  its cards. Written from the OreSat0.5 "Beacon Definition" (revision 0) of the
  oresat-configs documentation and the cards' object dictionaries there (c3.yaml,
  sw_common.yaml); the beacon continues past the first battery pack with the second pack,
  the solar modules, the star tracker, GPS, ADCS, DxWiFi and CFC cards, kept here as bytes.
  The battery pack's field sizes are those of the battery objects in the C3 card's
  generated CANopen object dictionary (its x5004_battery_1 record: 16-bit voltages and
  capacities, signed 16-bit currents, signed 8-bit temperatures, 8-bit state of charge
  and status). The NORAD number (60525, international designator 2024-149) is the one
  the OreSat project's own ground software tracks the satellite by. The sample frames
  beside this file (oresat0_5.hex) are made from this description, not received.
  :field dest_callsign: header.dest_callsign_raw.callsign
  :field dest_ssid: header.dest_ssid.ssid
  :field src_callsign: header.src_callsign_raw.callsign
  :field src_ssid: header.src_ssid.ssid
  :field control: header.control
  :field pid: header.pid
  :field start_chars: beacon.start_chars
  :field satellite_id: beacon.satellite_id
  :field beacon_revision: beacon.beacon_revision
  :field status: beacon.status
  :field mode: beacon.mode
  :field system_uptime: beacon.system_uptime
  :field system_unix_time: beacon.system_unix_time
  :field system_power_cycles: beacon.system_power_cycles
  :field system_storage_percent: beacon.system_storage_percent
  :field lband_rx_bytes: beacon.lband_rx_bytes
  :field lband_rx_packets: beacon.lband_rx_packets
  :field lband_rssi: beacon.lband_rssi
  :field lband_synth_relock_count: beacon.lband_synth_relock_count
  :field uhf_rx_bytes: beacon.uhf_rx_bytes
  :field uhf_rx_packets: beacon.uhf_rx_packets
  :field uhf_rssi: beacon.uhf_rssi
  :field edl_sequence_count: beacon.edl_sequence_count
  :field edl_rejected_count: beacon.edl_rejected_count
  :field fread_cache_length: beacon.fread_cache_length
  :field fwrite_cache_length: beacon.fwrite_cache_length
  :field updater_cache_length: beacon.updater_cache_length
  :field adcs_manager_mode: beacon.adcs_manager_mode
  :field pack_1_vbatt: beacon.pack_1_vbatt
  :field pack_1_vcell: beacon.pack_1_vcell
  :field pack_1_vcell_max: beacon.pack_1_vcell_max
  :field pack_1_vcell_min: beacon.pack_1_vcell_min
  :field pack_1_vcell_1: beacon.pack_1_vcell_1
  :field pack_1_vcell_2: beacon.pack_1_vcell_2
  :field pack_1_vcell_avg: beacon.pack_1_vcell_avg
  :field pack_1_temperature: beacon.pack_1_temperature
  :field pack_1_temperature_avg: beacon.pack_1_temperature_avg
  :field pack_1_temperature_max: beacon.pack_1_temperature_max
  :field pack_1_temperature_min: beacon.pack_1_temperature_min
  :field pack_1_current: beacon.pack_1_current
  :field pack_1_current_avg: beacon.pack_1_current_avg
  :field pack_1_current_max: beacon.pack_1_current_max
  :field pack_1_current_min: beacon.pack_1_current_min
  :field pack_1_status: beacon.pack_1_status
  :field pack_1_reported_state_of_charge: beacon.pack_1_reported_state_of_charge
  :field pack_1_full_capacity: beacon.pack_1_full_capacity
  :field pack_1_reported_capacity: beacon.pack_1_reported_capacity
  :field vbatt_volts: beacon.vbatt_volts
seq:
  - id: header
    type: ax25_header
  - id: beacon
    type: beacon
    size-eos: true
types:
  ax25_header:
    seq:
      - id: dest_callsign_raw
        type: callsign
        size: 6
        process: ror(1)
      - id: dest_ssid
        type: ssid_byte
      - id: src_callsign_raw
        type: callsign
        size: 6
        process: ror(1)
      - id: src_ssid
        type: ssid_byte
      - id: control
        type: u1
        valid: 0x03
      - id: pid
        type: u1
        valid: 0xf0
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
  beacon:
    seq:
      - id: start_chars
        type: str
        size: 3
        encoding: ASCII
        doc: APRS start characters, "{{z"
      - id: satellite_id
        type: u1
        enum: satellite
        doc: unique OreSat satellite id
      - id: beacon_revision
        type: u1
        doc: beacon revision number
      - id: status
        type: u1
        enum: c3_status
        doc: C3 card status
      - id: mode
        type: u1
        doc: OreSat system mode
      - id: system_uptime
        type: u4
        doc: uptime (s)
      - id: system_unix_time
        type: u4
        doc: Unix time (s)
      - id: system_power_cycles
        type: u2
        doc: number of power cycles
      - id: system_storage_percent
        type: u1
        doc: storage used (%)
      - id: lband_rx_bytes
        type: u4
        doc: L-band received byte count (B)
      - id: lband_rx_packets
        type: u4
        doc: L-band received packet count
      - id: lband_rssi
        type: s1
        doc: L-band RSSI of the last packet received (dB)
      - id: lband_synth_relock_count
        type: u1
        doc: L-band synthesizer relocks since boot
      - id: uhf_rx_bytes
        type: u4
        doc: UHF received byte count (B)
      - id: uhf_rx_packets
        type: u4
        doc: UHF received packet count
      - id: uhf_rssi
        type: s1
        doc: UHF RSSI of the last packet received (dB)
      - id: edl_sequence_count
        type: u4
        doc: EDL sequence count
      - id: edl_rejected_count
        type: u4
        doc: EDL rejected count
      - id: fread_cache_length
        type: u1
        doc: files in the fread cache
      - id: fwrite_cache_length
        type: u1
        doc: files in the fwrite cache
      - id: updater_cache_length
        type: u1
        doc: updates cached
      - id: adcs_manager_mode
        type: u1
        enum: adcs_mode
        doc: requested ADCS mission mode
      - id: pack_1_vbatt
        type: u2
        doc: battery 1 pack 1 voltage (mV)
      - id: pack_1_vcell
        type: u2
        doc: pack 1 cell voltage (mV)
      - id: pack_1_vcell_max
        type: u2
        doc: pack 1 highest cell voltage (mV)
      - id: pack_1_vcell_min
        type: u2
        doc: pack 1 lowest cell voltage (mV)
      - id: pack_1_vcell_1
        type: u2
        doc: pack 1 cell 1 voltage (mV)
      - id: pack_1_vcell_2
        type: u2
        doc: pack 1 cell 2 voltage (mV)
      - id: pack_1_vcell_avg
        type: u2
        doc: pack 1 average cell voltage (mV)
      - id: pack_1_temperature
        type: s1
        doc: pack 1 temperature (C)
      - id: pack_1_temperature_avg
        type: s1
        doc: pack 1 average temperature (C)
      - id: pack_1_temperature_max
        type: s1
        doc: pack 1 highest temperature (C)
      - id: pack_1_temperature_min
        type: s1
        doc: pack 1 lowest temperature (C)
      - id: pack_1_current
        type: s2
        doc: pack 1 current (mA)
      - id: pack_1_current_avg
        type: s2
        doc: pack 1 average current (mA)
      - id: pack_1_current_max
        type: s2
        doc: pack 1 highest current (mA)
      - id: pack_1_current_min
        type: s2
        doc: pack 1 lowest current (mA)
      - id: pack_1_status
        type: u1
        doc: pack 1 status bits
      - id: pack_1_reported_state_of_charge
        type: u1
        doc: pack 1 state of charge (%)
      - id: pack_1_full_capacity
        type: u2
        doc: pack 1 full capacity (mAh)
      - id: pack_1_reported_capacity
        type: u2
        doc: pack 1 remaining capacity (mAh)
      - id: rest
        size-eos: true
        doc: the rest of the beacon, from battery 1's second pack on, and its CRC
    instances:
      vbatt_volts:
        value: pack_1_vbatt / 1000.0
        doc: battery 1 pack 1 voltage (V)
      charging:
        value: pack_1_current > 0
    enums:
      satellite:
        1: oresat0
        2: oresat0_5
        3: oresat1
      c3_status:
        66: pre_deploy
        67: deploy
        68: standby
        69: beacon
        70: edl
      adcs_mode:
        0: none
        1: standby
        2: hold
        3: calibrate
        4: spindown
        5: detumble
        6: bbq
        7: point
        8: manual
