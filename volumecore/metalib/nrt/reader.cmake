# reader part of the non-real-time metadata library.
