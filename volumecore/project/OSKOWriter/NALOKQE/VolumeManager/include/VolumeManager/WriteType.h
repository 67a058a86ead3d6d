// Kinds of volume update and the stream writers an update builds.
#pragma once

#include <cstdint>

// The kind of change; the metadata file provider decides from it which files it may create.
enum WriteType : std::int32_t {
    WRITE_TYPE_DELETE_CLIP = 1,
    WRITE_TYPE_RENAME_CLIP = 2,
    WRITE_TYPE_CLIP_NRT_META = 3,       // replace a clip's M01.XML
    WRITE_TYPE_NEW_EDITLIST = 4,
    WRITE_TYPE_DELETE_EDITLIST = 5,
    WRITE_TYPE_RENAME_EDITLIST = 6,
    WRITE_TYPE_REPLACE_EDITLIST = 7,
    WRITE_TYPE_EDITLIST_NRT_META = 8,   // replace an edit list's M01.XML
    WRITE_TYPE_DISC_META = 9,           // DISCMETA.XML, volume label, disc-meta version
    WRITE_TYPE_ALIAS = 10,              // ALIAS.XML
    WRITE_TYPE_NEW_USER_META = 11,
    WRITE_TYPE_REPLACE_USER_META = 12,
    WRITE_TYPE_DELETE_USER_META = 13,
    WRITE_TYPE_DELETE_COMPONENT = 15,
    WRITE_TYPE_RENAME_COMPONENT = 16,
};

// Writer flags: which stream writers an NRTCreator builds (0x010 is not used).
enum NRTWriterFlag : int {
    NRT_WRITER_INDEX = 0x001,            // INDEX.XML with INDEX.BUP
    NRT_WRITER_CLIP_INFO = 0x002,        // C01.SMI
    NRT_WRITER_ALIAS = 0x004,            // ALIAS.XML with ALIAS.BUP
    NRT_WRITER_CLIP_NRT_META = 0x008,    // a clip's M01.XML
    NRT_WRITER_EDITLIST = 0x020,         // E01.SMI
    NRT_WRITER_EDITLIST_NRT_META = 0x040, // an edit list's M01.XML
    NRT_WRITER_DISC_META = 0x080,        // DISCMETA.XML
    NRT_WRITER_DISC_INFO = 0x100,        // DISCINFO.XML with DISCINFO.BUP
    NRT_WRITER_GENERAL_META = 0x200,     // a clip's M02.KLV
};
