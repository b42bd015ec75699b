-- SPDX-License-Identifier: GPL-3.0-or-later
-- Version 2: time-range queries, by reception time (in read order) and by the frame's own clock.
-- Frozen: one statement per line, run in order in the migration's transaction.
CREATE INDEX receptions_time ON receptions (reception_unix_ms NULLS FIRST, id);
CREATE INDEX frames_tm_timestamp ON frames (tm_timestamp_unix);
