-- SPDX-License-Identifier: GPL-3.0-or-later
-- Version 5: a reception without a reception time is known by its capture's content (a
-- fingerprint of the frames read so far) rather than the capture's name, so that the same
-- capture under any name is imported once. The receptions kept before keep their names as
-- their key.
-- Frozen: one statement per line, run in order in the migration's transaction.
ALTER TABLE receptions ADD COLUMN capture TEXT;
UPDATE receptions SET capture = input WHERE reception_unix_ms IS NULL;
DROP INDEX receptions_untimed;
CREATE UNIQUE INDEX receptions_untimed ON receptions (station, capture, position, frame_id) WHERE reception_unix_ms IS NULL;
