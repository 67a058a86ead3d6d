# edit part of the non-real-time metadata library: record editing, essence-mark editing,
# partial records and the time-code insert merge. Its header is nrt/nrt_edit.h; the sources are
# wired in once the time-code arithmetic and essence-mark parts they call are built.
