// Gathering of a clip's files around its non-real-time metadata document.
#include "clip/ClipStructure.h"

#include <sys/stat.h>

#include <cctype>
#include <exception>
#include <stdexcept>
#include <utility>

#include <boost/iostreams/stream.hpp>

#include <discmeta/MetadataXmlReader.h>
#include <discmeta/NonRealTimeMetaParser.h>
#include <discmeta/TypedMetadataReaders.h>
#include <essence/SimpleMetadataHandler.h>
#include <klvmxf/ErrorHandler.h>
#include <klvmxf/InputLocator.h>
#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFRandomIndex.h>
#include <movapi/Mp4ClipReader.h>
#include <movapi/RealtimeMetadataSampleParser.h>
#include <mxf/NonRealtimeMetaMXFDataHandler.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/NALOMasterMetadata.h>
#include <nalo/NALOPartialReader.h>
#include <nalo/NALOReaderImpl.h>
#include <nalo/NALOValidationMode.h>
#include <nalo/file_device.h>
#include <util/assertion.h>
#include <util/path.h>

namespace {

// Both separators count on every platform, so a path written with backslashes splits the same way
// as one with slashes.
bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Works on its own copy of the text. The cast to unsigned char is needed because toupper is
// undefined for negative char values, which non-ASCII bytes can be.
std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool endsWithNoCase(const std::string& text, const std::string& suffix)
{
    // The size test has to come first: for a text shorter than the suffix the unsigned subtraction
    // would wrap.
    return text.size() >= suffix.size() && upper(text.substr(text.size() - suffix.size())) == upper(suffix);
}

// A document path joined onto a folder; a leading '/' stays inside the folder.
std::string joinDocumentPath(const std::string& folder, const std::string& path)
{
    // '/Sub/A.MP4' is passed on as './Sub/A.MP4', which is relative and so joins onto the folder.
    if (!path.empty() && path[0] == '/')
        return util::path::absolute(folder, "." + path);
    return util::path::absolute(folder, path);
}

// Why a path may not be opened as a media file; empty when it may.
std::string refusal(const std::string& path)
{
    // The text of the path is judged before the file system is touched.
    if (!isSafeDocumentPath(path))
        return "path has a '..' component";
    struct stat info {};
    // Any stat failure ends up here, so a file behind an unreadable folder is also reported as
    // missing.
    if (::stat(path.c_str(), &info) != 0)
        return "file missing";
    // Directories, pipes and devices are turned away before an open, which could block on a pipe.
    if (!S_ISREG(info.st_mode))
        return "not a regular file";
    return {};
}

using FileStream = boost::iostreams::stream<nalo::file_source>;

// An open failure does not throw from here. It sets failbit on the returned stream, so callers
// must test good() before they read.
std::shared_ptr<FileStream> openFileStream(const std::string& path)
{
    auto stream = std::make_shared<FileStream>();
    try {
        stream->open(nalo::file_source(path, std::ios_base::in | std::ios_base::binary));
    } catch (const std::exception&) {
        stream->setstate(std::ios_base::failbit);
    }
    return stream;
}

// Run-in length and the last random index entry's offset of a partial read.
class StructureGrabber : public MXFStructureHandler {
public:
    void runIn(unsigned long long length) override { runInLength = length; }
    void startStream() override {}
    void endStream(bool) override {}
    void startPartition(KLVKey const&, MXFPartitionValue const&, unsigned long long) override {}
    void endPartition(KLVKey const&) override {}
    void randomIndex(MXFRandomIndex const& index) override
    {
        // An empty index leaves footerOffset at 0, which openMxfMediaFile takes to mean that no
        // footer is known.
        if (!index.entries.empty())
            footerOffset = index.entries.back().byteOffset;
    }

    unsigned long long runInLength = 0;
    unsigned long long footerOffset = 0;
};

// Without a handler the reason is dropped and the caller carries on.
void warnWithReason(const util::uuid& code, const std::string& prefix, const std::exception& e, ErrorHandler* handler)
{
    if (handler)
        handler->warning(code, prefix + e.what());
}

// Fills a ClipStructure that it only borrows, so the clip and the handler must outlive it. The
// steps depend on each other: deriveClipPaths first, then the caller sets nrtMeta, then
// gatherClipFiles, and selectProxy last because it needs the media profile.
class Gatherer {
public:
    Gatherer(merid::ClipStructure& clip, ErrorHandler* handler) : clip_(clip), handler_(handler) {}

    void deriveClipPaths(const std::string& nrtPath, const std::string& essencePath)
    {
        // For '/card/Clip/C0001M01.XML' the directory is '/card/Clip/', the file name
        // 'C0001M01.XML' and the parent '/card/'. The second clipDirectoryOf call can climb one
        // level because it ignores the trailing separator.
        clip_.nrtPath = nrtPath;
        clip_.nrtDirectory = clipDirectoryOf(nrtPath);
        clip_.nrtFileName = clipNameOf(nrtPath);
        clip_.essencePath = essencePath;
        clip_.essencePathGiven = !essencePath.empty();
        clip_.parentDirectory = clipDirectoryOf(clip_.nrtDirectory);
        // An essence path inside the clip folder is cut down to its relative part, because
        // resolveClipPath joins the folder on again later.
        if (clip_.essencePath.compare(0, clip_.nrtDirectory.size(), clip_.nrtDirectory) == 0)
            clip_.essencePath.erase(0, clip_.nrtDirectory.size());
        if (!isStandardNrtFileName(clip_.nrtFileName, 'M'))
            return;
        // The 7 characters dropped are the letter, two index characters and '.XML', so
        // 'C0001M01.XML' gives 'C0001'. A non-standard name leaves clipName empty, which later
        // steps test for.
        clip_.clipName = clip_.nrtFileName.substr(0, clip_.nrtFileName.size() - 7);
        if (!clip_.essencePath.empty())
            return;
        // No essence path was given, so the folder is searched without regard to case. The rest of
        // the name must match exactly: for 'C0001', 'C0001S03.MP4' is accepted but 'C00010.MXF' is
        // not, as its rest is '0.MXF'. The first match in listing order wins.
        const std::string stem = upper(clip_.clipName);
        for (const std::string& entry : util::path::file_list(clip_.nrtDirectory)) {
            if (entry.size() < stem.size() || upper(entry.substr(0, stem.size())) != stem)
                continue;
            const std::string rest = upper(entry.substr(stem.size()));
            if (rest == ".MXF" || rest == ".MP4" || rest == "S03.MP4" || rest == ".MOV") {
                // The entry keeps its spelling on disk, which matters on a case-sensitive file
                // system.
                clip_.essencePath = entry;
                return;
            }
        }
    }

    // Prefers the known essence path if it has this extension, else builds a name from the clip
    // name: with 'C0001.mp4' known, '.mxf' gives 'C0001.MXF'. The result is empty if neither is
    // available.
    std::string essenceName(const std::string& extension) const
    {
        if (endsWithNoCase(clip_.essencePath, extension))
            return clip_.essencePath;
        return clip_.clipName.empty() ? std::string() : clip_.clipName + upper(extension);
    }

    // An empty name stays empty. Joined, it would yield the folder itself, which exists and would
    // pass for a media file.
    std::string resolveClipPath(const std::string& name) const
    {
        return name.empty() ? std::string() : joinDocumentPath(clip_.nrtDirectory, name);
    }

    static bool exists(const std::string& path) { return !path.empty() && util::path::exists(path); }

    // Settles the storage kind by the first file that exists, in the order MXF, MP4, MOV, edit
    // list, then loads what that kind needs. If none exists, storageKind keeps its earlier value.
    void gatherClipFiles(const std::string& mediaProfilePath)
    {
        if (clip_.clipName.empty() && handler_)
            handler_->warning(E_XMLVALIDATOR_NRT_MISSING, "Non standard NRT filename");

        const std::string mxf = resolveClipPath(essenceName(".mxf"));
        const std::string mp4 = resolveClipPath(essenceName(".mp4"));
        const std::string mov = resolveClipPath(essenceName(".mov"));
        const std::string smi = resolveClipPath(clip_.clipName.empty() ? "" : clip_.clipName + ".SMI");
        const std::string smiE01 = resolveClipPath(clip_.clipName.empty() ? "" : clip_.clipName + "E01.SMI");
        if (exists(mxf)) {
            clip_.storageKind = ClipStorageKind::MxfFile;
            // Essence handed in by the caller is kept; the file then only decides the storage
            // kind.
            if (!clip_.essence)
                clip_.essence = readMxfEssenceData(mxf);
        } else if (exists(mp4) || exists(mov)) {
            // When both files exist, MP4 wins over MOV.
            const bool isMp4 = exists(mp4);
            clip_.storageKind = isMp4 ? ClipStorageKind::Mp4File : ClipStorageKind::MovFile;
            if (!clip_.essence)
                clip_.essence = openMp4MediaFile(isMp4 ? mp4 : mov);
        } else if (exists(smi) || exists(smiE01)) {
            // The kind is set before reading, so an SMI file that cannot be read still leaves an
            // edit list clip, but with a null editList.
            clip_.storageKind = ClipStorageKind::EditList;
            try {
                clip_.editList = std::make_shared<merid::Edl>(readEdlFile(exists(smi) ? smi : smiE01, handler_));
            } catch (const merid::FileReaderException& e) {
                if (handler_)
                    handler_->error(E_XMLVALIDATOR_NRT_MISSING, std::string("cannot read SMI file - ") + e.what());
            }
        }

        // The profile serves two ends: resolving the UMIDs of an edit list, and finding the proxy
        // of a clip whose metadata has a subStream.
        const bool wantsProfile = clip_.storageKind == ClipStorageKind::EditList ||
                                  (clip_.nrtMeta.subStream && !clip_.clipName.empty());
        if (wantsProfile && !mediaProfilePath.empty()) {
            try {
                // The reader gets no handler, so the catch below is the only place where a failed
                // read is reported, and it stays silent if the caller named the essence path.
                clip_.mediaProfile = std::make_shared<merid::MediaProfile>(readMediaProfileFile(mediaProfilePath, nullptr));
            } catch (const std::exception& e) {
                if (!clip_.essencePathGiven)
                    warnWithReason(E_XMLVALIDATOR_NRT_MISSING, "Could not read MediaPro - ", e, handler_);
            }
        }

        // Media objects are built only once both the edit list and the profile have been read.
        if (clip_.mediaProfile && clip_.storageKind == ClipStorageKind::EditList && clip_.editList) {
            InputLocator locator;
            if (handler_) {
                handler_->setLocator(locator);
                handler_->pushLocator();
            }
            try {
                clip_.mediaObjects.build(static_cast<int>(clip_.editList->kind), clip_.nrtDirectory, mediaProfilePath,
                                         clip_.editList->smil.value.body.value.par, clip_.mediaProfile, locator,
                                         handler_);
            } catch (...) {
                // The locator pushed above must be popped on this path too, or the handler would
                // keep it after the exception has left.
                if (handler_)
                    handler_->popLocator();
                throw;
            }
            if (handler_)
                handler_->popLocator();
        }
    }

    // The result is never null. A file that cannot be opened gives an empty record and an error,
    // and one that fails midway returns whatever the handler had stored by then.
    std::shared_ptr<ClipEssenceData> readMxfEssenceData(const std::string& path)
    {
        auto record = std::make_shared<ClipEssenceData>();
        const std::string reason = refusal(path);
        // A refused path leaves the stream null, so the file is not opened at all.
        auto stream = reason.empty() ? openFileStream(path) : nullptr;
        if (!stream || !stream->good()) {
            if (handler_)
                handler_->error(E_XMLVALIDATOR_NRT_MISSING, "cannot read MXF file for '" + path + "'");
            return record;
        }
        try {
            // One handler object takes all four roles, so the system item, structure, index and
            // metadata callbacks made during read() feed the same record.
            auto dataHandler = std::make_shared<merid::NonRealtimeMetaMXFDataHandler>(record, nullptr, nullptr,
                                                                                        nullptr, nullptr);
            auto reader = createNALOReader(stream, static_cast<NALOValidationMode::Enum>(1));
            reader->setSDTICPSystemHandler(dataHandler);
            reader->setGCStructureHandler(dataHandler);
            reader->setIndexHandler(dataHandler);
            reader->setMetadataHandler(dataHandler);
            reader->read();
        } catch (const std::exception& e) {
            if (handler_)
                handler_->error(E_XMLVALIDATOR_NRT_MISSING,
                                "cannot read MXF file '" + path + "' - " + e.what());
        }
        return record;
    }

    // A refused or failing proxy is a warning naming the path and the reason.
    std::shared_ptr<NALOMasterMetadata> openProxyMediaFile(const std::string& path)
    {
        // The extension alone picks the reader, and case does not matter. Types other than MXF and
        // MP4 are turned down before the path is looked at.
        const bool isMxf = endsWithNoCase(path, ".mxf");
        if (!isMxf && !endsWithNoCase(path, ".mp4")) {
            if (handler_)
                handler_->warning(E_XMLVALIDATOR_UNSUPPORTED, "Unsupported proxy file type");
            return nullptr;
        }
        std::string reason = refusal(path);
        if (reason.empty()) {
            try {
                if (isMxf)
                    return openMxfMediaFile(path, &reason);
                auto clip = openMp4MediaFile(path);
                return clip ? clip->masterMetadata : nullptr;
            } catch (const std::exception& e) {
                // A reader exception joins refusals in the single warning below, so a bad proxy
                // does not stop the gathering.
                reason = e.what();
            }
        }
        if (handler_)
            handler_->warning(E_XMLVALIDATOR_NRT_MISSING, "proxy '" + path + "' not opened - " + reason);
        return nullptr;
    }

    // Finds the profile material that belongs to this clip and opens its first proxy. Materials
    // without a proxy cause a warning and the search goes on; the first one with a proxy ends it,
    // even if opening that proxy fails.
    void selectProxy()
    {
        if (!clip_.nrtMeta.subStream || clip_.clipName.empty() || !clip_.mediaProfile)
            return;
        const std::string names[] = {upper(essenceName(".mxf")), upper(essenceName(".mp4")),
                                     upper(essenceName(".mov"))};
        for (const auto& located : clip_.mediaProfile->materials) {
            const merid::MediaProfile::Material& material = located.value;
            const std::string uri = upper(material.uri);
            bool belongs = false;
            // A uri such as './Clip/C0001.MXF' belongs if it contains one of the names. Empty
            // names are skipped because find would locate them in any uri, and every material
            // would then match.
            for (const std::string& name : names)
                belongs = belongs || (!name.empty() && uri.find(name) != std::string::npos);
            if (!belongs)
                continue;
            if (material.proxies.empty()) {
                if (handler_)
                    handler_->warning(E_XMLVALIDATOR_NRT_MISSING, "No appropriate proxy found");
                continue;
            }
            if (material.proxies.size() > 1 && handler_)
                handler_->warning(E_XMLVALIDATOR_UNSUPPORTED, "Multiple proxies found using the first");
            // Proxy uris are resolved from the folder above the clip folder, unlike essence names,
            // which are resolved from the clip folder itself.
            clip_.proxy = openProxyMediaFile(joinDocumentPath(clip_.parentDirectory, material.proxies.front().value.uri));
            return;
        }
    }

private:
    merid::ClipStructure& clip_;
    ErrorHandler* handler_;
};

} // namespace

// Returns the folder with one trailing separator. The last character is not examined, so a folder
// path ending in a separator yields its parent. A path without an earlier separator, or shorter
// than two characters, comes back unchanged.
std::string clipDirectoryOf(const std::string& path)
{
    if (path.size() < 2)
        return path;
    std::size_t cut = std::string::npos;
    // The decrement in the condition makes the first index tested size - 2, and ends the loop
    // after index 0 without unsigned wrap.
    for (std::size_t i = path.size() - 1; i-- > 0;) {
        if (isSeparator(path[i])) {
            cut = i;
            break;
        }
    }
    if (cut == std::string::npos)
        return path;
    // Collapses a run of separators: '/a//b' gives '/a/'.
    while (cut > 0 && isSeparator(path[cut - 1]))
        --cut;
    // Only separators stand before the name, so the root is kept: '/file' gives '/'.
    if (cut == 0)
        return path.substr(0, 1);
    return path.substr(0, cut + 1);
}

// Counterpart of clipDirectoryOf, with the same blind last character: '/card/Clip/' gives 'Clip/',
// so callers that want the bare folder name must strip the separator first.
std::string clipNameOf(const std::string& path)
{
    if (path.size() < 2)
        return path;
    for (std::size_t i = path.size() - 1; i-- > 0;)
        if (isSeparator(path[i]))
            return path.substr(i + 1);
    return path;
}

// Accepts a name that ends in the letter, two index characters and '.xml', in any case.
// 'C0001M01.XML' passes for 'M', and so does 'C0001M+1.XML', since the first index character may
// be a sign but the second must be a digit.
bool isStandardNrtFileName(const std::string& name, char letter)
{
    if (name.size() < 7 || !endsWithNoCase(name, ".xml"))
        return false;
    const std::size_t n = name.size();
    if (std::toupper(static_cast<unsigned char>(name[n - 7])) != std::toupper(static_cast<unsigned char>(letter)))
        return false;
    const char a = name[n - 6];
    const char b = name[n - 5];
    const bool digit = std::isdigit(static_cast<unsigned char>(b)) != 0;
    return digit && (std::isdigit(static_cast<unsigned char>(a)) || a == '+' || a == '-');
}

// For '/card/Clip/C0001M01.XML' the first candidate is '/card/MEDIAPRO.XML', one level above the
// folder of the document.
std::string findMediaProfilePath(const std::string& nrtPath)
{
    std::string folder = clipDirectoryOf(nrtPath);
    if (folder.size() > 1 && isSeparator(folder.back()))
        folder.pop_back();
    std::string parent = clipDirectoryOf(folder);
    if (parent.empty())
        parent = folder;
    const std::string first = util::path::absolute(parent, "MEDIAPRO.XML");
    if (util::path::exists(first))
        return first;
    // A file name that starts with its folder's name hints at one folder per clip, so the search
    // goes one level higher: '/card/Clip/C0001/C0001M01.XML' also tries '/card/MEDIAPRO.XML'.
    const std::string folderName = clipNameOf(folder);
    if (clipNameOf(nrtPath).compare(0, folderName.size(), folderName) == 0) {
        const std::string second = util::path::absolute(clipDirectoryOf(parent), "MEDIAPRO.XML");
        if (util::path::exists(second))
            return second;
    }
    // With neither file present the first candidate is still returned, so a result does not prove
    // that the file exists.
    return first;
}

// Compares whole components between separators: 'a/../b' and a final '..' fail, while 'a..b' and
// '...' pass. An empty path passes too.
bool isSafeDocumentPath(const std::string& path)
{
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !isSeparator(path[end]))
            ++end;
        if (path.compare(start, end - start, "..") == 0 && end - start == 2)
            return false;
        start = end + 1;
    }
    return true;
}

// Reads only the partitions needed for the metadata, not the whole file. The reason is written
// only on a refusal, so a null result with an untouched reason means that the file was read but
// held no master metadata.
std::shared_ptr<NALOMasterMetadata> openMxfMediaFile(const std::string& path, std::string* reason)
{
    const std::string refused = refusal(path);
    if (!refused.empty()) {
        if (reason)
            *reason = refused;
        return nullptr;
    }
    auto metadata = std::make_shared<SimpleMetadataHandler>();
    auto grabber = std::make_shared<StructureGrabber>();
    std::shared_ptr<FileStream> stream = openFileStream(path);
    util::assertion_check(stream->good(), "opened mxf file");
    auto reader = createNALOPartialReader(stream);
    reader->setMetadataHandler(metadata);
    reader->setStructureHandler(grabber);
    // The run-in comes first, because index offsets count from its end: with a run-in of 100
    // bytes, a footer entry of 5000 is read at 5100.
    reader->readRunIn();
    // The footer is tried before the header because an MXF header may have been written before the
    // recording ended, with the final values only in the footer.
    if (reader->readRandomIndex() && grabber->footerOffset != 0)
        reader->readPartition(grabber->footerOffset + grabber->runInLength);
    // Falls back to the header partition, which starts right after the run-in.
    if (!metadata->getMasterMetadata())
        reader->readPartition(grabber->runInLength);
    return metadata->getMasterMetadata();
}

std::shared_ptr<ClipEssenceData> openMp4MediaFile(const std::string& path)
{
    std::shared_ptr<std::istream> stream = openFileStream(path);
    util::assertion_check(stream->good(), "opened mp4 file");
    // The report context is local, so whatever the reader notes in it is gone on return; only the
    // clip data is passed on.
    RealtimeMetadataReportContext context;
    return readMp4Clip(context, stream);
}

// The order matters: the given essence is stored before gathering so that the file is not read
// again, and nrtMeta is parsed before it because its subStream decides whether the profile is
// loaded. Only then can selectProxy search that profile.
merid::ClipStructure makeClipStructureFromNrtDocument(const std::string& nrtPath, xmlDoc* document,
                                                      const std::string& essencePath,
                                                      std::shared_ptr<ClipEssenceData> essence, ErrorHandler* handler)
{
    merid::ClipStructure clip;
    Gatherer gatherer(clip, handler);
    gatherer.deriveClipPaths(nrtPath, essencePath);
    clip.essence = std::move(essence);
    clip.nrtMeta = merid::NonRealTimeMetaParser().parse(document);
    gatherer.gatherClipFiles(findMediaProfilePath(nrtPath));
    gatherer.selectProxy();
    return clip;
}

// Works from explicit paths: the essence is looked up in the clip folder, and the proxy is the one
// named by the caller. The profile is not searched for a proxy; if the metadata has a subStream
// and no path was given, a warning is all that follows.
merid::ClipStructure makeClipStructureFromFiles(const std::string& nrtPath, const std::string& mediaProfilePath,
                                                const std::string& proxyPath, ErrorHandler* handler)
{
    merid::ClipStructure clip;
    Gatherer gatherer(clip, handler);
    gatherer.deriveClipPaths(nrtPath, "");
    clip.nrtMeta = readNonRealTimeMetaFile(nrtPath, handler);
    gatherer.gatherClipFiles(mediaProfilePath);
    if (!proxyPath.empty())
        clip.proxy = gatherer.openProxyMediaFile(proxyPath);
    else if (clip.nrtMeta.subStream && !clip.clipName.empty() && handler)
        handler->warning(E_XMLVALIDATOR_NRT_MISSING, "No appropriate proxy found");
    return clip;
}
