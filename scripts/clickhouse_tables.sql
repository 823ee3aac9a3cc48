-- The collector's tables (ClickHouse 18.16 or later). One row per shipped record; a batch
-- that was sent twice (a run killed before it saw the answer) is folded by id.
-- Count with FINAL or uniqExact(id):  SELECT count() FROM zem_events FINAL
CREATE TABLE IF NOT EXISTS zem_events (
  id String,
  player_id String,
  time DateTime DEFAULT now(),
  kind String,               -- progression, design, ad_impression
  status String,             -- progression: Start, Complete, Fail
  p0 String,
  p1 Nullable(String),
  p2 Nullable(String),
  score Nullable(Int32),
  event_id String,           -- design
  value Nullable(Float32),
  network String,            -- ad_impression
  ad_unit String,
  format String,
  revenue Nullable(Float64),
  currency String,
  payload String             -- a record that was not a plain JSON object, whole
) ENGINE = ReplacingMergeTree ORDER BY id;

-- The columns of zem_ilrd are the fields of the ad manager's revenue record
-- (src/services/core/shipped_records.hpp), under the same names.
CREATE TABLE IF NOT EXISTS zem_ilrd (
  id String,
  player_id String,
  time DateTime DEFAULT now(),
  network String,
  ad_unit String,
  format String,
  placement String,
  network_placement String,
  creative_id String,
  revenue Nullable(Float64),
  currency String,
  precision String,
  application_id String,
  consent_dialog_state String,
  payload String             -- a record that was not a plain JSON object, whole
) ENGINE = ReplacingMergeTree ORDER BY id;
