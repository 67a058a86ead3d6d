// OSKOWriter::UserMetaWriter: a clip's user metadata file (id + "M02.KLV") edited in memory; Close
// hands it to the volume manager, which creates the file or replaces it.
#pragma once

#include <memory>
#include <string>

#include <OSKOWriter/MetadataEditors.h>

namespace OSKOWriter {

class UserMetaWriter : public XMLReaderWriter {
public:
    // The clip must have no user metadata file yet; the editor starts empty.
    static std::shared_ptr<UserMetaWriter> create(const std::wstring& rootPath, const std::wstring& clipName,
                                                  _OSKO_NAMING_MODE namingMode);
    // The clip's existing file, loaded.
    static std::shared_ptr<UserMetaWriter> open(const std::wstring& rootPath, const std::wstring& clipName,
                                                _OSKO_NAMING_MODE namingMode);

    void Close() override;
    std::shared_ptr<OBase> getNewOBase(const std::wstring& rootPath, const std::wstring& clipName,
                                       _OSKO_NAMING_MODE namingMode, int writeMode) override;
    std::wstring getTargetFileName() override;
};

} // namespace OSKOWriter
