-- SPDX-License-Identifier: GPL-3.0-or-later
-- Version 6: the station's table sorts every column over the whole archive and reads a page
-- of it from any row. Each index gives one column's order, equal values by id; a frame's
-- receptions are found by its id.
-- Frozen: one statement per line, run in order in the migration's transaction.
CREATE INDEX receptions_frame ON receptions (frame_id, id);
CREATE INDEX receptions_station ON receptions (station, id);
CREATE INDEX frames_source ON frames (source_callsign, source_ssid, id);
CREATE INDEX frames_destination ON frames (destination_callsign, destination_ssid, id);
CREATE INDEX frames_path ON frames (repeater_path, id);
CREATE INDEX frames_type ON frames (frame_type, id);
CREATE INDEX frames_tm_time ON frames (tm_timestamp_unix, id);
CREATE INDEX frames_status ON frames (status, id);
