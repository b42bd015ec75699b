-- SPDX-License-Identifier: GPL-3.0-or-later
-- Version 7: the forwarding queue. A reception is posted once to each telemetry server it is
-- queued for: state 'queued' until the server answers, then 'sent' (2xx) or 'refused' (4xx,
-- never tried again); attempts counts the failures (5xx, network) and last_error says the
-- latest. The rows stay once answered, so that a reception is never queued twice for a server.
-- Frozen: one statement per line, run in order in the migration's transaction.
CREATE TABLE forwarded (reception_id BIGINT NOT NULL REFERENCES receptions (id), server TEXT NOT NULL, state TEXT NOT NULL DEFAULT 'queued', attempts INTEGER NOT NULL DEFAULT 0, last_error TEXT, PRIMARY KEY (server, reception_id));
CREATE INDEX forwarded_queued ON forwarded (server, reception_id) WHERE state = 'queued';
CREATE INDEX forwarded_reception ON forwarded (reception_id);
