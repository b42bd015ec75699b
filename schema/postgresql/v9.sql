-- SPDX-License-Identifier: GPL-3.0-or-later
-- Version 9: the alarm event log. One row per event of an alarm (a field beyond one of its
-- bounds at one level): 'raised', 'worsened' (a new worst value), 'cleared' (back within by
-- the deadband) or 'acknowledged' (by operator, at at_unix_ms). station is the station that
-- heard the frame, or that acknowledged; frames counts the frames beyond the bound so far.
-- Every station on the archive replays the log, so that they all show the same alarms.
-- Frozen: one statement per line, run in order in the migration's transaction.
CREATE TABLE alarm_events (id BIGSERIAL PRIMARY KEY, at_unix_ms BIGINT NOT NULL, field TEXT NOT NULL, level TEXT NOT NULL, high BOOLEAN NOT NULL, event TEXT NOT NULL, value DOUBLE PRECISION, bound DOUBLE PRECISION NOT NULL, frames BIGINT NOT NULL DEFAULT 0, station TEXT NOT NULL, operator TEXT);
