# edit: sources and tests of this part of the non-real-time metadata library (empty until built).
