-- SPDX-License-Identifier: GPL-3.0-or-later
-- Version 4: a frame is found by its TM timestamp and its hash prefix. Frames come roughly in
-- the order of their own clock, so each new one lands near the end of this index, where the
-- hash prefix alone took it anywhere and rewrote most of the index's pages with each batch.
-- The same index answers time-range queries on the frame's clock.
-- Frozen: one statement per line, run in order in the migration's transaction.
DROP INDEX frames_hash_prefix;
DROP INDEX frames_tm_timestamp;
CREATE INDEX frames_tm_hash ON frames (tm_timestamp_unix, substr(hash, 1, 8));
