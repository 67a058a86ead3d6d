// The common base of the volume's content tables: a read-only view of the volume index, loaded
// lazily and kept for the life of the table object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <NRTFileIO/AliasData.h>
#include <NRTFileIO/IndexData.h>

#include "NALOKQE/KQEResult.h"

// Makes sure the XML parser library is started for the process (once, never ended by a call: its
// end under another thread's running call would break that call); good() tells whether it is.
class XercesInitializer {
public:
    XercesInitializer();
    ~XercesInitializer();
    XercesInitializer(const XercesInitializer&) = delete;
    XercesInitializer& operator=(const XercesInitializer&) = delete;

    bool good() const { return m_initialized; }

private:
    bool m_initialized = false;
};

class TableInfoBase {
public:
    // (ok, value): ok is false when the table could not be loaded.
    typedef std::pair<bool, bool> Result;

    // The volume's KESTO folder, ending in a separator. Nothing is loaded yet. An empty path
    // names no volume: the table is an empty index and never touches the file system.
    explicit TableInfoBase(const wchar_t* kestoPath);
    virtual ~TableInfoBase();
    TableInfoBase(const TableInfoBase&) = delete;
    TableInfoBase& operator=(const TableInfoBase&) = delete;

    // The index, loaded on first use; null (the load's result kept as the last error) when it
    // cannot be read or the XML library is not initialised.
    Index::IndexData* getIndexData();
    // The alias list, loaded on first use; null (the result kept as the last error) when it cannot
    // be read.
    Alias::AliasData* getAliasData();
    KQE_RESULT getLastError() const { return m_lastError; }
    const std::wstring& getPath() const { return m_path; }

    // False when the index cannot be loaded; otherwise whether another material (any material for
    // an empty id) of the clip, component or edit-list table carries the UMID.
    bool checkUmid(const unsigned char* umid32, const std::wstring& id);

    // The alias-name rule on the name in UTF-8 (a NUL inside the name refuses it); the writer
    // passes 56.
    static bool myAlstCheckAliasName(const std::wstring& name, unsigned maxBytes);

protected:
    XercesInitializer m_xerces;

private:
    KQE_RESULT loadIndex();
    KQE_RESULT loadAlias();

    std::unique_ptr<Index::IndexData> m_indexData;
    std::unique_ptr<Alias::AliasData> m_aliasData;
    std::wstring m_path;
    KQE_RESULT m_lastError = 0;
};
