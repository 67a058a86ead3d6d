# prores: sources and tests of this component (empty until built).
