// The volume's alias list ALIAS.XML: made new, loaded or parsed against the index, edited entry by
// entry, read out as records, checked against the index and stored through the C alias library.
#pragma once

#include <NRTFileIO/AliasData.h>
#include <NRTFileIO/IndexData.h>
#include <NRTFileIO/NRTMetaStreamWriter.h>
#include <NRTFileIO/StreamWriterFacade.h>
#include <NRTFileIO/XMLImpl.h>

class IndexFile;

class AliasStreamWriterImpl : public NRTMetaStreamWriterImpl, public XMLImpl {
public:
    AliasStreamWriterImpl();
    ~AliasStreamWriterImpl() override;

protected:
    // The text of the C alias parser's view: entries of UMIDs the index lacks are dropped.
    KQE_RESULT parseImpl(const char* text, const int& length, char*& buffer, unsigned& size) override;

public:
    virtual KQE_RESULT store();
    virtual void destroy(unsigned int& code);

    // A new list: the root with kestoIdRef, an empty clipTable and editlistTable.
    [[nodiscard]] KQE_RESULT init(const unsigned char (&kestoIdRef)[16]);
    // The file at path; 0x83000001 when it is not a regular file below the volume file limit.
    [[nodiscard]] KQE_RESULT load(const char* path);
    // The document of the bytes given.
    [[nodiscard]] KQE_RESULT loadBytes(const unsigned char* bytes, std::size_t size);
    // The volume's list: folder (UTF-8, ending with a separator) + "ALIAS.XML", else its copy
    // "ALIAS.BUP" when ALIAS.XML is missing, cannot be read or does not parse. When neither loads:
    // ALIAS.XML's failure, or ALIAS.BUP's when ALIAS.XML is missing. Every reader and writer of
    // the list loads it so.
    [[nodiscard]] KQE_RESULT loadList(const std::string& folder);
    // Whether loadList takes the list under folder from its copy: ALIAS.XML is there but does not
    // load, ALIAS.BUP loads.
    static bool listNeedsBackup(const std::string& folder);

    // Appends an entry to its table (0x84000006 when the table is missing; the component table is
    // made after the others when missing).
    [[nodiscard]] KQE_RESULT addClipAliasName(const Alias::ClipAlias& alias);
    [[nodiscard]] KQE_RESULT addEditlistAliasName(const Alias::EditlistAlias& alias);
    [[nodiscard]] KQE_RESULT addComponentAliasName(const Alias::ComponentAlias& alias);
    // The first entry whose value is oldValue gets newValue; 0x8400000a when none has it.
    [[nodiscard]] KQE_RESULT updateClipAliasName(const wchar_t* oldValue, const wchar_t* newValue);
    [[nodiscard]] KQE_RESULT updateEditlistAliasName(const wchar_t* oldValue, const wchar_t* newValue);
    [[nodiscard]] KQE_RESULT updateComponentAliasName(const wchar_t* oldValue, const wchar_t* newValue);
    // Removes the first entry whose value is `value`; 0x8400000a when none has it.
    [[nodiscard]] KQE_RESULT deleteClipAliasName(const wchar_t* value);
    [[nodiscard]] KQE_RESULT deleteEditlistAliasName(const wchar_t* value);
    [[nodiscard]] KQE_RESULT deleteComponentAliasName(const wchar_t* value);

    // The text normalised by the C alias library against the provider's index; 0x8400000c when an
    // entry's value does not fit its field (the library would leave the entry out).
    [[nodiscard]] KQE_RESULT parse(const NRTMetaFileProviderImpl* provider, const unsigned char* text,
                                   const unsigned long& length);
    // Checks the file at path against the index; the document is not touched. 0x84000011 when the
    // file is missing or cannot be opened, 0x8400000c when it is empty.
    [[nodiscard]] KQE_RESULT loadAndCheck(const char* path, IndexFile* indexFile);
    // The check's answer to a result of the C alias parser: 0x8400000c for a refused text, else 0
    // (warnings, a busy work buffer and an exhausted pool included).
    static KQE_RESULT checkVerdict(_MetaResult result);
    // The document read into the cached record; null with `code` set on failure (the cache keeps
    // its earlier content).
    [[nodiscard]] const Alias::AliasData* getAliasData(unsigned int& code);

    // The entries of the document whose value the list cannot store (more than the field's 56
    // bytes in the stored form), in document order: what every store of the list refuses and the
    // check names. Each as "the alias VALUE of clip C0001 takes N bytes where the alias list stores
    // it, 56 fit", VALUE in its stored form.
    std::vector<std::wstring> unfitAliases() const;
    // unfitAliases of the file at path; empty when it does not load.
    static std::vector<std::wstring> unfitAliases(const std::string& path);
    // Whether the file at path is missing, or loads with a kestoIdRef other than kestoId (32
    // hexadecimal digits, compared without case): a list of another volume. A file that stands
    // and does not load, or has no kestoIdRef, is not taken for one.
    static bool ofOtherVolume(const std::string& path, const std::string& kestoId);

private:
    Alias::AliasData m_data{};
};

class AliasStreamWriter : public StreamWriterFacade<AliasStreamWriterImpl, STREAM_WRITER_ALIAS> {
public:
    // Without a volume (no provider or an empty kesto path) store(), load() and addClipAliasName
    // return 0 without acting; on a volume they act.
    KQE_RESULT store() override;

    [[nodiscard]] KQE_RESULT init(const unsigned char (&kestoIdRef)[16]);
    // The provider's list as loadList of the implementation takes it.
    [[nodiscard]] KQE_RESULT load();
    // load(); only when the volume holds neither ALIAS.XML nor ALIAS.BUP (no name at all), a new
    // list for the index's volume id instead, and noIndex without index data. A list that is there
    // but loads from neither file is load()'s failure: nothing is made that would replace it.
    [[nodiscard]] KQE_RESULT loadOrInit(const Index::IndexData* index, KQE_RESULT noIndex);
    // Whether anything stands under ALIAS.XML or ALIAS.BUP of the provider's volume (false without
    // a volume): a list that load() does not take is then one no writer may replace.
    bool listStands() const;
    // volumePath (ending with a separator) followed by "ALIAS.XML"; 0x83000001 for an empty path.
    [[nodiscard]] KQE_RESULT load(const wchar_t* volumePath);
    [[nodiscard]] KQE_RESULT addClipAliasName(const Alias::ClipAlias& alias);
    [[nodiscard]] KQE_RESULT updateClipAliasName(const wchar_t* oldValue, const wchar_t* newValue);
    [[nodiscard]] KQE_RESULT deleteClipAliasName(const wchar_t* value);
    [[nodiscard]] KQE_RESULT addEditlistAliasName(const Alias::EditlistAlias& alias);
    [[nodiscard]] KQE_RESULT updateEditlistAliasName(const wchar_t* oldValue, const wchar_t* newValue);
    [[nodiscard]] KQE_RESULT deleteEditlistAliasName(const wchar_t* value);
    [[nodiscard]] KQE_RESULT addComponentAliasName(const Alias::ComponentAlias& alias);
    [[nodiscard]] KQE_RESULT updateComponentAliasName(const wchar_t* oldValue, const wchar_t* newValue);
    [[nodiscard]] KQE_RESULT deleteComponentAliasName(const wchar_t* value);
    [[nodiscard]] KQE_RESULT parse(const unsigned char* text, const unsigned long& length);
    [[nodiscard]] const Alias::AliasData* getAliasData();
    // The volume's index (INDEX.XML, else INDEX.BUP, under volumePath; 0x83000001 when neither can
    // be read) and its alias list file (ALIAS.XML, or the file named) checked against it; failures
    // are recorded as the index writer's.
    [[nodiscard]] KQE_RESULT loadAndCheck(const wchar_t* volumePath, const char* fileName = "ALIAS.XML");

private:
    // The provider's kesto path; empty without a provider.
    std::wstring volumePath() const;
};
