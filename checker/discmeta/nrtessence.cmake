# nrtessence: the essence cross-checks and the change-table calculators (empty until built).
