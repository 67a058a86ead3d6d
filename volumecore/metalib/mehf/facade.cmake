# facade: the metadata file and recording facades and the NRT document inside partitions (empty until built).
