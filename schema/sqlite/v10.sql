-- SPDX-License-Identifier: GPL-3.0-or-later
-- Version 10: frames of other satellites decoded by their missions (Kaitai Struct
-- descriptions). missions holds each version of a mission's file that decoded frames: its
-- name, the SHA-256 of the file and the files it imports (file_hash), its satellite, NORAD
-- number and field list (a JSON array of {"name", "path", "unit"}). mission_values holds a
-- frame's mission and its field values as a JSON object (by field name, in the field list's
-- order, a field the frame does not hold left out), parse_error where its parse failed. The
-- board's own frames keep their columns in frames and have no row here.
-- Frozen: one statement per line, run in order in the migration's transaction.
CREATE TABLE missions (id INTEGER PRIMARY KEY, name TEXT NOT NULL, file_hash BLOB NOT NULL, satellite TEXT, norad INTEGER, fields TEXT NOT NULL, UNIQUE (name, file_hash));
CREATE TABLE mission_values (frame_id INTEGER PRIMARY KEY REFERENCES frames (id), mission_id BIGINT NOT NULL REFERENCES missions (id), field_values TEXT NOT NULL, parse_error TEXT);
CREATE INDEX mission_values_mission ON mission_values (mission_id);
