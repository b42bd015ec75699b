-- SPDX-License-Identifier: GPL-3.0-or-later
-- Version 8: a frame is known by the hash of its text in lower case when the text is
-- hexadecimal digits only, so that two texts differing in letter case alone are one frame.
-- frame_hex keeps the text of the frame's first reception; a reception whose text differs
-- from it keeps its own in frame_text (NULL: the frame's). The program then rehashes the
-- frames and merges those that differ only by case, moving their receptions.
-- Frozen: one statement per line, run in order in the migration's transaction.
ALTER TABLE receptions ADD COLUMN frame_text BYTEA;
