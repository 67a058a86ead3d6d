// vnt_meta --writer: IN goes through the stream writer of its kind, loaded from the volume under its
// volume name; the tool itself opens nothing (IN may be missing). The write target is made on the
// volume whose KESTO folder is --index's folder when given, else IN's folder; that folder must be
// named KESTO. Paths are UTF-8 whatever the locale. Prints writer=0x%08X (the writer's result) and,
// with --out, written=N and writes the writer's stored bytes to OUT.
#pragma once

#include <string>

#include <NALOKQE/KQEResult.h>
#include <NRTFileIO/FileBuffer.h>

class NRTMetaFileProvider;

// What a kind's run knows of the command line.
struct VntWriterRun {
    std::string in;      // IN as given
    std::string folder;  // IN's folder, ending in '/'
    std::wstring wideFolder;  // the same, UTF-8 decoded
    std::string name;    // IN's file name
    std::string kesto;   // the volume's KESTO folder, ending in '/'
    std::string index;   // --index as given; may be empty
};

// Loads IN through the kind's stream writer created on `provider`, stores it and copies the stored
// bytes into `stored`; the first failing result, else 0.
using VntWriterFunction = KQE_RESULT (*)(const VntWriterRun& run, NRTMetaFileProvider& provider, FileBuffer& stored);

struct VntWriterKind {
    const char* kind;      // null ends a table
    unsigned writeType;    // the provider's write type, one that permits the kind's writer
    VntWriterFunction run;
};

// The kinds of vnt_meta --writer (vnt_meta_writer_kinds.cpp).
bool vntMetaWriterKnows(const std::string& kind);
// Takes an option of a kind's run (value null for a flag); false when the kind has no such option.
bool vntMetaWriterOption(const std::string& kind, const std::string& option, const char* value);
int vntMetaWriterRun(const std::string& kind, const std::string& in, const std::string& indexPath,
                     const std::string& out);

// The run of one kind of `table`: the tool's exit code (0 the writer answered 0, 1 it did not or OUT
// could not be written, 2 usage or a path that is no UTF-8).
const VntWriterKind* vntWriterFind(const VntWriterKind* table, const std::string& kind);
int vntWriterDispatch(const VntWriterKind& kind, const std::string& in, const std::string& indexPath,
                      const std::string& out);
