-- SPDX-License-Identifier: GPL-3.0-or-later
-- Version 6: the receptions of a frame, by frame: the stations that heard the frame shown
-- are one index range, not a scan of every reception.
-- Frozen: one statement per line, run in order in the migration's transaction.
CREATE INDEX receptions_frame ON receptions (frame_id);
