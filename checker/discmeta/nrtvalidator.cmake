# nrtvalidator: the NRT validator, its record rules, sub-stream checks and codec texts (empty until built).
