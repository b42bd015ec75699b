-- SPDX-License-Identifier: GPL-3.0-or-later
-- Version 6: indexes only.
-- Frozen: one statement per line, run in order in the migration's transaction.
SELECT 1;
