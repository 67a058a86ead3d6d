// The volume's disc meta file DISCMETA.XML: loaded or normalised through the disc-meta library,
// its index id read, its disc key frame and user disc id changed, stored.
#pragma once

#include <string>

#include <NRTFileIO/NRTMetaStreamWriter.h>
#include <NRTFileIO/StreamWriterFacade.h>
#include <NRTFileIO/XMLImpl.h>

class NRTMetaFileProviderImpl;

class DiscMetaStreamWriterImpl : public NRTMetaStreamWriterImpl, public XMLImpl {
public:
    DiscMetaStreamWriterImpl();
    ~DiscMetaStreamWriterImpl() override;

protected:
    // A loaded DISCMETA.XML keeps its namespaces.
    void correctVersion() override {}
    KQE_RESULT parseImpl(const char* text, const int& length, char*& buffer, unsigned& size) override;

public:
    virtual KQE_RESULT store();
    virtual void destroy(unsigned int& code);

    // Reads the file at `path` (a regular file below the volume file limit, else 0x83000001).
    [[nodiscard]] KQE_RESULT load(const char* path);
    // The normalised form of the disc meta in `text`, checked against the provider's index.
    [[nodiscard]] KQE_RESULT parse(const NRTMetaFileProviderImpl* provider, const unsigned char* text,
                                   const unsigned long& length);
    // The 16 bytes of KestoIdRef; zeros when the document has none.
    [[nodiscard]] KQE_RESULT getKestoIdRef(unsigned char* id);
    [[nodiscard]] KQE_RESULT deleteDiscKeyFrame(const NRTMetaFileProviderImpl* provider, const std::wstring& clipId);
    [[nodiscard]] KQE_RESULT renameDiscKeyFrame(const std::wstring& oldClipId, const std::wstring& newClipId);
    // At most 127 bytes of UTF-8 (0x8400000b otherwise).
    [[nodiscard]] KQE_RESULT setUserDiscId(const std::wstring& userDiscId);
    [[nodiscard]] KQE_RESULT deleteUserDiscId();
    // newer: `version` is above the document's discMeta namespace version.
    [[nodiscard]] KQE_RESULT checkVersion(const char* version, bool& newer);
};

class DiscMetaStreamWriter : public StreamWriterFacade<DiscMetaStreamWriterImpl, STREAM_WRITER_DISC_META> {
public:
    // Loads the provider's DISCMETA.XML.
    [[nodiscard]] KQE_RESULT load();
    [[nodiscard]] KQE_RESULT parse(const unsigned char* text, const unsigned long& length);
    [[nodiscard]] KQE_RESULT getKestoIdRef(unsigned char* id);
    [[nodiscard]] KQE_RESULT deleteDiscKeyFrame(const std::wstring& clipId);
    [[nodiscard]] KQE_RESULT renameDiscKeyFrame(const std::wstring& oldClipId, const std::wstring& newClipId);
    [[nodiscard]] KQE_RESULT setUserDiscId(const std::wstring& userDiscId);
    [[nodiscard]] KQE_RESULT deleteUserDiscId();
    [[nodiscard]] KQE_RESULT checkVersion(const char* version, bool& newer);

    // Whether the disc meta text belongs to the index of id indexKestoId; isOsko23Version tells
    // whether it carries the 2.3 mode's namespace versions (left unchanged without a model).
    // std::length_error when the parse ran out of memory: the text was not judged.
    static bool parseDiscmeta(const char* text, int length, const std::string& indexKestoId, bool& isOsko23Version);
};
