// The metadata-file editors: a management file (ALIAS.XML, DISCMETA.XML, a clip's M01.XML, an
// edit list's E01.SMI or M01.XML) edited as a whole in memory. Nothing touches the volume before
// Close, which hands the buffer to the volume manager's crash-safe rewrite of that file; an editor
// destroyed without Close changes nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <NALOKQE/OBase.h>
#include <OSKOWriter/ClipParam.h>
#include <OSKOWriter/GenericReaderWriter.h>
#include <OSKOWriter/VolumeManagerWrapper.h>

namespace NALOKQE {
class DataBuffer;
}

namespace OSKOWriter {

// The editors' result codes.
constexpr std::uint32_t XMLRW_READ_OFFSET_OVER = 0x92000001;
constexpr std::uint32_t XMLRW_READ_FILE_ERROR = 0x92000002;
constexpr std::uint32_t XMLRW_UNKNOWN_PARAMETER = 0x92000003;
constexpr std::uint32_t XMLRW_SEEK_OFFSET_INVALID = 0x92000004;
constexpr std::uint32_t XMLRW_ALREADY_EXISTS = 0x92000005;

class XMLReaderWriter : public GenericReaderWriter {
public:
    // No position or size may pass this: far above any management file, it bounds what a seek
    // followed by a write could make the buffer allocate.
    static constexpr std::int64_t kMaxFileSize = std::int64_t{64} << 20;

    XMLReaderWriter();
    ~XMLReaderWriter() override;

    std::int64_t GetFileSize() override;
    void Read(void* buffer, std::uint32_t size, std::uint32_t* read) override;
    void Seek(std::int64_t offset, std::int64_t* newPosition, OSKOCORE::OSKO_Whence whence) override;
    void Write(const void* data, std::uint32_t size, std::uint32_t* written) override;

    virtual void setUp(const std::wstring& rootPath, const std::wstring& targetId, _OSKO_NAMING_MODE namingMode,
                       int writeMode, bool readExisting);
    // path = target folder + file name; loads the file when read is true (true otherwise).
    virtual bool pathSetAndReadFile(bool read);
    virtual std::shared_ptr<OBase> getNewOBase(const std::wstring& rootPath, const std::wstring& targetId,
                                               _OSKO_NAMING_MODE namingMode, int writeMode) = 0;
    virtual std::wstring getTargetFileName() = 0;
    // Truncates, or extends with blanks; the position stays.
    virtual void SetFileSize(std::int64_t size);

    // "(get()=%p,size()=%lld)", for log lines.
    static std::wstring getDataBufferMessage(std::shared_ptr<NALOKQE::DataBuffer> buffer);

protected:
    // Whether the editor's Close replaces the alias list whole: the volume's refusal then leaves it
    // the alias list that it settles (one that loads from neither file).
    virtual bool replacesAliasList() const { return false; }
    // A view of the edit buffer for a rewrite (no copy).
    std::shared_ptr<NALOKQE::DataBuffer> makeDataBuffer() const;
    // The target's folder; the KESTO folder for the volume's own files (alias list, disc meta),
    // whose target has no folder, so that their path never falls back to the working directory.
    std::wstring targetFolder() const;
    // Loads the file at m_path into the edit buffer.
    bool loadPath();

    std::int64_t m_position = 0;
    std::unique_ptr<VolumeManagerWrapper::FileBuffer> m_buffer;
    std::wstring m_path;
    std::wstring m_targetId;
    std::shared_ptr<OBase> m_target;
};

class AliasWriter : public XMLReaderWriter {
public:
    // Fails with 0x92000005 when ALIAS.XML or ALIAS.BUP exists already.
    static std::shared_ptr<AliasWriter> create(const std::wstring& rootPath);
    static std::shared_ptr<AliasWriter> open(const std::wstring& rootPath);

    void Close() override;
    // Falls back to ALIAS.BUP when ALIAS.XML cannot be loaded.
    bool pathSetAndReadFile(bool read) override;
    std::shared_ptr<OBase> getNewOBase(const std::wstring& rootPath, const std::wstring& targetId,
                                       _OSKO_NAMING_MODE namingMode, int writeMode) override;
    std::wstring getTargetFileName() override;

protected:
    bool replacesAliasList() const override { return true; }
};

class DiscMetaWriter : public XMLReaderWriter {
public:
    static std::shared_ptr<DiscMetaWriter> open(const std::wstring& rootPath, bool read);

    void Close() override;
    std::shared_ptr<OBase> getNewOBase(const std::wstring& rootPath, const std::wstring& targetId,
                                       _OSKO_NAMING_MODE namingMode, int writeMode) override;
    std::wstring getTargetFileName() override;
};

class ClipNRTMetaWriter : public XMLReaderWriter {
public:
    static std::shared_ptr<ClipNRTMetaWriter> open(const std::wstring& rootPath, const std::wstring& clipId,
                                                   _OSKO_NAMING_MODE namingMode);

    void Close() override;
    std::shared_ptr<OBase> getNewOBase(const std::wstring& rootPath, const std::wstring& targetId,
                                       _OSKO_NAMING_MODE namingMode, int writeMode) override;
    std::wstring getTargetFileName() override;
};

class EditlistWriter : public XMLReaderWriter {
public:
    static std::shared_ptr<EditlistWriter> create(const std::wstring& rootPath, const std::wstring& editListId,
                                                  _OSKO_NAMING_MODE namingMode, _OSKO_UMID_MODE umidMode);
    static std::shared_ptr<EditlistWriter> open(const std::wstring& rootPath, const std::wstring& editListId,
                                                _OSKO_NAMING_MODE namingMode, _OSKO_UMID_MODE umidMode);

    void Close() override;
    std::shared_ptr<OBase> getNewOBase(const std::wstring& rootPath, const std::wstring& targetId,
                                       _OSKO_NAMING_MODE namingMode, int writeMode) override;
    std::wstring getTargetFileName() override;

private:
    _OSKO_UMID_MODE m_umidMode = 1;
};

class EdlNRTMetaWriter : public XMLReaderWriter {
public:
    static std::shared_ptr<EdlNRTMetaWriter> open(const std::wstring& rootPath, const std::wstring& editListId,
                                                  _OSKO_NAMING_MODE namingMode);

    void Close() override;
    std::shared_ptr<OBase> getNewOBase(const std::wstring& rootPath, const std::wstring& targetId,
                                       _OSKO_NAMING_MODE namingMode, int writeMode) override;
    std::wstring getTargetFileName() override;
};

} // namespace OSKOWriter
