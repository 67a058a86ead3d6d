// WriterVolume: the writer side of the volume that the volume API has open. It holds the volume's
// root path and recording parameters, asks the disc driver about the medium, and sends every change
// by name (delete, rename, lock, label, directories, attributes, flush, checks) to the writer's
// public layer, turning each outcome into a WriterStatus or a plain result; nothing throws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <OSKOCOREAPI/FileNameManage.h>
#include <OSKOCOREAPI/Util.h>
#include <OSKOCOREAPI/WriterStatus.h>
#include <OSKOWriter/ClipParam.h>
#include <OSKOWriter/UserDataWriter.h>

namespace OSKOWriter {
class OSKOCacheReader;
}

class WriterVolume {
public:
    // The result of checkKestoFile.
    enum INDEX_STATUS : std::int32_t {
        INDEX_OK = 0,        // the management files passed
        INDEX_BROKEN = 1,    // 0x8400000F or any other exception
        INDEX_READ_ONLY = 2, // 0x84000010: readable, not writable
        INDEX_OTHER = 3,     // any other writer result code
    };

    // A new writer volume for rootPath with a copy of param, prepared by CreateVolume; no volume
    // unless the status is 0 or 1. media receives isRMedia, fwVersion and mediumType.
    static std::pair<std::unique_ptr<WriterVolume>, WriterStatus> create(const std::wstring& rootPath,
                                                                         const Volume_Param& param,
                                                                         Media_Param_& media,
                                                                         OSKOWriter::OSKOCacheReader* reader);

    WriterVolume(const std::wstring& rootPath, const Volume_Param& param);
    virtual ~WriterVolume();
    WriterVolume(const WriterVolume&) = delete;
    WriterVolume& operator=(const WriterVolume&) = delete;

    // Reads the medium from the driver, then hands the settings and reader to the writer layer.
    WriterStatus CreateVolume(Media_Param_& media, OSKOWriter::OSKOCacheReader* reader);
    // Ends the writer layer's volume-creation phase.
    void CreateVolumeEnd();
    // Does nothing.
    void close();

    bool registerPrivilegedProcess();
    // A check only, never a repair: leftovers or an index mismatch give status 3 (-3002).
    WriterStatus checkVolume();
    INDEX_STATUS checkKestoFile(const Volume_Param& param, std::string& indexId);
    WriterStatus deleteFile(const FileNameManage& path);
    WriterStatus moveFile(const FileNameManage& from, const FileNameManage& to);
    WriterStatus moveFileEx(const FileNameManage& from, const FileNameManage& to, std::uint32_t flags);
    WriterStatus lockFile(const FileNameManage& path, bool lock);
    WriterStatus setVolumeLabel(const std::wstring& label);
    WriterStatus createDirectory(const FileNameManage& path, const void* security);
    WriterStatus removeDirectory(const FileNameManage& path);
    WriterStatus setFileAttributes(const FileNameManage& path, OSKO_FileAttributes attributes);
    WriterStatus flushVolume();
    // Whether the disc meta text parses and names the index indexId; judged is false when the
    // parse could not run to its end (out of the parser's memory): the text is then not broken.
    bool parseDiscmeta(const char* text, int length, const std::string& indexId, bool& isOsko23Version,
                       bool& judged);
    // Makes sure KESTO/CMPTR exists on a writable volume: true when nothing more needs doing,
    // false when the check or the creation failed; created tells whether this call made it.
    bool checkCmptrFolder(bool& created);

    const std::wstring m_rootPath;
    const Volume_Param m_volumeParam;
};
