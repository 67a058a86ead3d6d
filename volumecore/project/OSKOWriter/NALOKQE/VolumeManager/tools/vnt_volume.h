// vnt_volume: the test tool of the volume manager on emulated volumes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <NALOKQE/OContents.h>

// The usage text on stderr; 2.
int vntVolumeUsage();
// Starts the metadata libraries as the clip writer starts them, once per process; false when their
// data pool has no memory.
bool vntVolumeStartLibraries();
// COMMAND R ARGS, R the volume's path as given (UTF-8): the command's status (0, 1, or 2 for a bad
// command line), a failed command followed on stderr by what keeps the volume from taking it. The
// libraries are started; no stop signal is held here.
int vntVolumeRun(const std::string& command, const std::string& root, const std::vector<std::string>& args);
// Prints "result=0x%08X", in parentheses the result's name when it has one and, for a failure, the
// reason the tool found (after ": "), then rest and a line break; the exit status: 0 for result 0,
// else 1. A code keeps its one name whatever the command.
int vntVolumeResult(unsigned result, const std::string& rest, const std::string& reason = std::string());
// The reason of a result for a name that names no item of the kind: "no <kind> named <name>".
std::string vntVolumeNoItem(const std::string& kind, const std::string& name);
// rest of a result line: " repair=<n>".
std::string vntVolumeRepair(int repair);
// The name an edit-list command hands on. An id (E0001) becomes the file name of that edit list
// (E0001E01, or E0001M01 for its metadata file) unless, with naming mode 2, an alias entry carries
// it; every other name (file name, alias) is kept.
std::wstring vntEditListName(const std::wstring& root, const std::wstring& name, bool metadataFile,
                             _OSKO_NAMING_MODE mode);
// init R [--kesto-id HEX32] [--clips N] (options: the arguments after R).
int vntVolumeInit(const std::wstring& root, const std::vector<std::string>& options);
// Every other command; 2 for an unknown command or bad arguments.
int vntVolumeOperation(const std::string& command, const std::wstring& root, const std::vector<std::string>& args);

// A clip addressed by its id; its folder is named by the id.
class VntClipTarget : public OClip {
public:
    VntClipTarget(const std::wstring& root, const std::wstring& id, WriteMode writeMode, FILE_TYPE fileType)
        : OClip(root, L"", 1, writeMode, fileType)
    {
        setTargetId(id);
        setTargetFolderName(id);
    }
};
// edit R KIND [ID] FILE and usermeta R CLIP FILE (args: the arguments after R).
int vntVolumeEdit(const std::wstring& root, const std::vector<std::string>& args);
int vntVolumeUserMeta(const std::wstring& root, const std::vector<std::string>& args);
// usermeta-template R CLIP FILE (args: the arguments after R).
int vntVolumeUserMetaTemplate(const std::wstring& root, const std::vector<std::string>& args);
namespace OSKOWriter {
class GenericReaderWriter;
}
// Writes the file at path in pieces through the writer that open makes, then Close; prints the
// result line (also for a writer exception from open). 2 when the file cannot be read. With xml, a
// file the writer refuses to parse (0x8400000C once open has succeeded) is named in the line with
// what vntXmlFileReason finds. A result that says no item has the name (0x8700000A, or 0x86000010
// for an alias) is said with notFound when that is given. The writer's own text goes to stderr only
// where the line gives no reason and no line of the check on the volume at root says why.
int vntVolumeWriteFile(const std::wstring& root, const std::string& path,
                       const std::function<std::shared_ptr<OSKOWriter::GenericReaderWriter>()>& open,
                       bool xml = false, const std::string& notFound = std::string());
// Meta file parse error: a writer refused to parse a metadata file.
constexpr unsigned kVntParseError = 0x8400000c;
// The reason shown with 0x8400000C (Meta file parse error) for the XML file handed to a writer: the
// file's name and, when the file is not well-formed XML, the parser's line and message.
std::string vntXmlFileReason(const std::string& file);
// Of a clip's M01.XML the writer refused for the clip (its id as given): where the document's
// TargetMaterial umidRef is not the UMID the index gives that clip, whose document it is (another
// clip's, or none of the volume's) and the value to set; empty otherwise.
std::string vntNrtOtherClipReason(const std::wstring& root, const std::string& clip, const std::string& file);
// component R NAME IN [--mode 1|2] (args: the arguments after R).
int vntVolumeComponent(const std::wstring& root, const std::vector<std::string>& args);
// userdata R [--general] OP ... (args: the arguments after R).
int vntVolumeUserData(const std::wstring& root, const std::vector<std::string>& args);
