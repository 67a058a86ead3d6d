// MXFHeaderMetadataParser: reads an essence file's first header metadata through libNALO's reader
// and finds the objects the header synthesis asks about.
#include <Reader/MXFHeaderMetadataParser.h>

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <klvmxf/ErrorHandler.h>
#include <nalo/NALOMetadataHandler.h>
#include <nalo/NALOReaderImpl.h>
#include <nalo/NALOValidationMode.h>
#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>

namespace OSKOCORE {
namespace NS_ClipReader {

namespace {

// Thrown by the handler to stop the reader once the header metadata has been delivered.
class EndOfMetadataException { };

// Keeps the first error the reader reports inside the header metadata: a set or property it could
// not parse (a length running past its set, a value of the wrong size) is left out of the model, so
// the model is not the file's whole header.
class HeaderMetadataErrors : public ErrorHandler {
public:
    void setLocator(Locator const&) override { }
    void startStream() override { }
    void endStream() override { }
    void warning(util::uuid const&, std::string const&) override { }
    // Errors and fatal errors are recorded alike, while warnings are dropped.
    void error(util::uuid const&, std::string const& text) override { keep(text); }
    void fatalError(util::uuid const&, std::string const& text) override { keep(text); }

    // Called from MXFHandler::startMetadata. Errors reported before that moment are ignored.
    void enterMetadata() { m_inMetadata = true; }
    const std::string& first() const { return m_first; }
    bool any() const { return m_any; }

private:
    // Later errors do not overwrite the first. The separate m_any flag makes an error count even
    // when its text is empty.
    void keep(const std::string& text)
    {
        if (m_inMetadata && !m_any) {
            m_any = true;
            m_first = text;
        }
    }

    bool m_inMetadata = false;
    bool m_any = false;
    std::string m_first;
};

// Receives the reader's callbacks on behalf of create(). Both pointers refer to objects that
// create() owns, so the handler must not be used after that call has ended.
class MXFHandler : public NALOMetadataHandler {
public:
    MXFHandler(std::shared_ptr<const Preface>* slot, HeaderMetadataErrors* errors)
        : m_slot(slot), m_errors(errors)
    {
    }

    void startMetadata() override { m_errors->enterMetadata(); }
    // Throwing is the normal way out of reader->read(): it ends the reading at the close of the
    // first header metadata, and create() treats it as success.
    void endMetadata() override { throw EndOfMetadataException(); }
    // Only the first root is considered. An empty list, or a first root of another type, leaves
    // the slot null and fails the check.
    void model(std::vector<std::shared_ptr<MetadataRoot>> const& roots) override
    {
        *m_slot = roots.empty() ? nullptr : std::dynamic_pointer_cast<const Preface>(roots.front());
        assertionCheck(__FILE__, __LINE__, *m_slot != nullptr, OSKO_ERROR_DATA, "no preface");
    }
    void xmlMetadata(unsigned char const*, unsigned long) override { }

private:
    std::shared_ptr<const Preface>* m_slot;
    HeaderMetadataErrors* m_errors;
};

// Calls into the model; whatever it throws becomes the one data error.
template <typename F> auto guardedModelCall(F&& call) -> decltype(call())
{
    // The type and text of the original exception are not passed on; callers see OSKO_ERROR_DATA
    // with a fixed message.
    try {
        return call();
    } catch (...) {
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_DATA, std::string("unknown error while processing metadata"));
    }
}

// A missing preface gives null here instead of an exception. The lookups below pass that null on,
// and the caller decides whether absence is an error.
std::shared_ptr<ContentStorage> getContentStorageFromPreface(const std::shared_ptr<const Preface>& preface)
{
    if (!preface)
        return nullptr;
    return guardedModelCall([&] { return preface->getContentStorage(); });
}

template <typename PackageKind>
std::shared_ptr<PackageKind> getFirstPackageFromPreface(const std::shared_ptr<const Preface>& preface)
{
    // Packages are tried in storage order and those of another kind are skipped. For a storage
    // holding a material package and then source packages A and B, asking for SourcePackage
    // returns A.
    const std::shared_ptr<ContentStorage> storage = getContentStorageFromPreface(preface);
    if (!storage)
        return nullptr;
    // The return type is spelled out because the branches return a shared_ptr and nullptr, from
    // which the compiler could not deduce a single type.
    return guardedModelCall([&]() -> std::shared_ptr<PackageKind> {
        const std::size_t count = storage->getPackageCount();
        for (std::size_t i = 0; i < count; ++i)
            if (auto package = std::dynamic_pointer_cast<PackageKind>(storage->getPackageAt(i)))
                return package;
        return nullptr;
    });
}

std::shared_ptr<MaterialPackage> getMaterialPackageFromPreface(const std::shared_ptr<const Preface>& preface)
{
    return getFirstPackageFromPreface<MaterialPackage>(preface);
}

std::shared_ptr<SourcePackage> getSourcePackageFromPreface(const std::shared_ptr<const Preface>& preface)
{
    return getFirstPackageFromPreface<SourcePackage>(preface);
}

// Only track 0 of the package, its sequence and that sequence's component 0.
std::shared_ptr<TimecodeComponent> getTimecodeComponentFromPackage(const std::shared_ptr<GenericPackage>& package)
{
    if (!package)
        return nullptr;
    // Absence and failure differ here: an object of another type at some step gives null, while an
    // exception from the model, for instance out of getTrackAt(0), becomes a data error. Functions
    // that merely test for a timecode can therefore still throw.
    return guardedModelCall([&]() -> std::shared_ptr<TimecodeComponent> {
        const auto track = std::dynamic_pointer_cast<TimelineTrack>(package->getTrackAt(0));
        if (!track)
            return nullptr;
        const auto sequence = std::dynamic_pointer_cast<Sequence>(track->getSegment());
        if (!sequence)
            return nullptr;
        return std::dynamic_pointer_cast<TimecodeComponent>(sequence->getComponentAt(0));
    });
}

std::shared_ptr<TimecodeComponent> getMaterialTimecodeComponentFromPreface(
    const std::shared_ptr<const Preface>& preface)
{
    return getTimecodeComponentFromPackage(getMaterialPackageFromPreface(preface));
}

std::shared_ptr<TimecodeComponent> getSourceTimecodeComponentFromPreface(const std::shared_ptr<const Preface>& preface)
{
    return getTimecodeComponentFromPackage(getSourcePackageFromPreface(preface));
}

// Turns a null lookup result into a data error. The file and line are parameters so that the
// exception names the calling place. The result is a reference to the argument, which is often a
// temporary, so callers must copy it within the same statement, as the functions below do by
// returning by value.
template <typename T>
const std::shared_ptr<T>& requireParsed(
    const std::shared_ptr<T>& object, const char* file, unsigned long line, const std::string& message)
{
    if (!object)
        throw SDKException(file, line, OSKO_ERROR_DATA, message);
    return object;
}

void requirePreface(const std::shared_ptr<const Preface>& preface)
{
    assertionCheck(__FILE__, __LINE__, preface != nullptr, OSKO_ERROR_DATA, "no preface");
}

std::shared_ptr<MaterialPackage> requiredMaterialPackage(const std::shared_ptr<const Preface>& preface)
{
    // Checked ahead of the lookup because the lookup answers null for a missing preface too, and
    // the error would then wrongly speak of a missing package.
    requirePreface(preface);
    return requireParsed(getMaterialPackageFromPreface(preface), __FILE__, __LINE__, "no material package");
}

std::shared_ptr<SourcePackage> requiredSourcePackage(const std::shared_ptr<const Preface>& preface)
{
    requirePreface(preface);
    return requireParsed(getSourcePackageFromPreface(preface), __FILE__, __LINE__, "no source package");
}

// Every null along the path ends in the same message, whether the package itself is absent, track
// 0 is not a timeline track, its segment is not a sequence, or component 0 is not a timecode.
std::shared_ptr<TimecodeComponent> requiredMaterialTimecode(const std::shared_ptr<const Preface>& preface)
{
    requirePreface(preface);
    return requireParsed(getMaterialTimecodeComponentFromPreface(preface), __FILE__, __LINE__,
        "no timecode component in material package");
}

std::shared_ptr<TimecodeComponent> requiredSourceTimecode(const std::shared_ptr<const Preface>& preface)
{
    requirePreface(preface);
    return requireParsed(
        getSourceTimecodeComponentFromPreface(preface), __FILE__, __LINE__, "no timecode component in source package");
}

} // namespace

// Copies out the values that the getters later return by reference, so those references stay valid
// as long as this object does. The preface must not be null, since it is dereferenced without a
// test; create() checks it beforehand.
MXFHeaderMetadataParser::MXFHeaderMetadataParser(std::shared_ptr<const Preface> preface)
    : m_preface(std::move(preface))
{
    guardedModelCall([&] {
        m_prefaceInstanceUID = m_preface->getInstanceUID();
        m_prefaceLastModifiedDate = m_preface->getLastModifiedDate();
        // The last identification is the one used: with three entries, index 2 is read. The count
        // is tested first because 0 - 1 would wrap. Without an entry the four strings stay empty,
        // and their getters throw before returning them.
        const std::size_t identifications = m_preface->getIdentificationCount();
        if (identifications > 0) {
            if (const auto identification = m_preface->getIdentificationAt(identifications - 1)) {
                m_companyName = identification->getCompanyName();
                m_productName = identification->getProductName();
                m_versionString = identification->getVersionString();
                m_platform = identification->getPlatform();
            }
        }
        return 0;
    });
    // A file without a source package is accepted here. The ID then keeps its initial value, which
    // getSourcePackageID never returns because it requires the package first.
    if (const auto package = getSourcePackageFromPreface(m_preface))
        m_sourcePackageID = guardedModelCall([&] { return package->getPackageUID(); });
}

MXFHeaderMetadataParser::~MXFHeaderMetadataParser() = default;

// Success arrives through an exception: MXFHandler::model fills the local preface, endMetadata
// then throws EndOfMetadataException, and the first catch block builds the parser. The preface and
// the error collector are locals that outlive the read() call, as the handler's raw pointers to
// them require.
std::shared_ptr<MXFHeaderMetadataParser> MXFHeaderMetadataParser::create(std::shared_ptr<std::istream> stream)
{
    std::shared_ptr<const Preface> preface;
    const auto errors = std::make_shared<HeaderMetadataErrors>();
    const auto handler = std::make_shared<MXFHandler>(&preface, errors.get());
    try {
        const std::shared_ptr<NALOReaderImpl> reader = createNALOReader(std::move(stream), NALOValidationMode::DEFAULT);
        // The same collector is given to the reader and to the handler: the reader reports errors
        // to it, and the handler tells it when the metadata begins.
        reader->setErrorHandler(errors);
        reader->setMetadataHandler(handler);
        reader->read();
    } catch (const EndOfMetadataException&) {
        // Catches the case where the metadata ended without a model having been delivered.
        // Exceptions thrown from inside this catch block, including those of the constructor, are
        // not caught by the blocks after it and leave with their own message.
        assertionCheck(__FILE__, __LINE__, preface != nullptr, OSKO_ERROR_DATA, "no preface found");
        // A preface alone is not enough: after a reported error the model may lack sets or
        // properties, so the whole header is refused.
        if (errors->any())
            throw SDKException(__FILE__, __LINE__, OSKO_ERROR_DATA, "MXF header parse error - " + errors->first());
        return std::shared_ptr<MXFHeaderMetadataParser>(new MXFHeaderMetadataParser(preface));
    } catch (const std::exception& e) {
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_DATA, std::string("MXF header parse error - ") + e.what());
    } catch (...) {
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_DATA, std::string("unknown error while parsing MXF header"));
    }
    // Reached only when read() returns normally, which means that endMetadata was never called.
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_DATA, std::string("no preface found (end of file)"));
}

// The reference points to the copy made by the constructor and is valid only while this parser
// exists.
const MXFUID& MXFHeaderMetadataParser::getPrefaceInstanceUID() const
{
    requirePreface(m_preface);
    return m_prefaceInstanceUID;
}

const MXFTimestamp& MXFHeaderMetadataParser::getPrefaceLastModifiedDate() const
{
    requirePreface(m_preface);
    return m_prefaceLastModifiedDate;
}

// Fetches the last identification from the model again, the same entry the constructor copied its
// strings from. A missing preface and an empty list both end in the same "no identification"
// error.
std::shared_ptr<const Identification> MXFHeaderMetadataParser::getIdentification() const
{
    std::shared_ptr<const Identification> identification;
    if (m_preface) {
        identification = guardedModelCall([&]() -> std::shared_ptr<const Identification> {
            const std::size_t count = m_preface->getIdentificationCount();
            return count == 0 ? nullptr : m_preface->getIdentificationAt(count - 1);
        });
    }
    return requireParsed(identification, __FILE__, __LINE__, "no identification");
}

const std::wstring& MXFHeaderMetadataParser::getCompanyName() const
{
    // Called only for its exception when there is no identification; the value returned is the
    // constructor's copy. The product name, version string and platform getters work the same way.
    getIdentification();
    return m_companyName;
}

const std::wstring& MXFHeaderMetadataParser::getProductName() const
{
    getIdentification();
    return m_productName;
}

// False means that an identification exists but has no product version. Without any identification
// this throws, as do the toolkit and platform tests.
bool MXFHeaderMetadataParser::testProductVersion() const
{
    const auto identification = getIdentification();
    return guardedModelCall([&] { return identification->hasProductVersion(); });
}

ProductVersion MXFHeaderMetadataParser::getProductVersion() const
{
    const auto identification = getIdentification();
    return guardedModelCall([&] { return identification->getProductVersion(); });
}

const std::wstring& MXFHeaderMetadataParser::getVersionString() const
{
    getIdentification();
    return m_versionString;
}

MXFUID MXFHeaderMetadataParser::getProductUID() const
{
    const auto identification = getIdentification();
    return guardedModelCall([&] { return identification->getProductUID(); });
}

MXFTimestamp MXFHeaderMetadataParser::getModificationDate() const
{
    const auto identification = getIdentification();
    return guardedModelCall([&] { return identification->getModificationDate(); });
}

bool MXFHeaderMetadataParser::testToolkitVersion() const
{
    const auto identification = getIdentification();
    return guardedModelCall([&] { return identification->hasToolkitVersion(); });
}

ProductVersion MXFHeaderMetadataParser::getToolkitVersion() const
{
    const auto identification = getIdentification();
    return guardedModelCall([&] { return identification->getToolkitVersion(); });
}

bool MXFHeaderMetadataParser::testPlatform() const
{
    const auto identification = getIdentification();
    return guardedModelCall([&] { return identification->hasPlatform(); });
}

// Requires an identification but does not ask whether it has a platform; testPlatform answers
// that.
const std::wstring& MXFHeaderMetadataParser::getPlatform() const
{
    getIdentification();
    return m_platform;
}

MXFTimestamp MXFHeaderMetadataParser::getMaterialPackageCreationDate() const
{
    // The package is looked up anew on each call, and the local shared_ptr keeps it alive while
    // the guarded call reads it.
    const auto package = requiredMaterialPackage(m_preface);
    return guardedModelCall([&] { return package->getPackageCreationDate(); });
}

MXFTimestamp MXFHeaderMetadataParser::getMaterialPackageModifiedDate() const
{
    const auto package = requiredMaterialPackage(m_preface);
    return guardedModelCall([&] { return package->getPackageModifiedDate(); });
}

bool MXFHeaderMetadataParser::getMaterialTimecodeComponentDropFrame() const
{
    const auto component = requiredMaterialTimecode(m_preface);
    return guardedModelCall([&] { return component->getDropFrame(); });
}

std::int64_t MXFHeaderMetadataParser::getMaterialTimecodeComponentStartTimecode() const
{
    const auto component = requiredMaterialTimecode(m_preface);
    return guardedModelCall([&] { return component->getStartTimecode(); });
}

// A missing source package is a plain false, but a missing preface is an error.
bool MXFHeaderMetadataParser::testSourcePackage() const
{
    requirePreface(m_preface);
    return getSourcePackageFromPreface(m_preface) != nullptr;
}

const UMID& MXFHeaderMetadataParser::getSourcePackageID() const
{
    // The result is discarded on purpose: the call throws when there is no source package, where
    // the stored ID would hold nothing read from the file.
    requiredSourcePackage(m_preface);
    return m_sourcePackageID;
}

MXFTimestamp MXFHeaderMetadataParser::getSourcePackageCreationDate() const
{
    const auto package = requiredSourcePackage(m_preface);
    return guardedModelCall([&] { return package->getPackageCreationDate(); });
}

MXFTimestamp MXFHeaderMetadataParser::getSourcePackageModifiedDate() const
{
    const auto package = requiredSourcePackage(m_preface);
    return guardedModelCall([&] { return package->getPackageModifiedDate(); });
}

// Unlike testSourcePackage, this answers false for a missing preface, because the null passes
// through each lookup.
bool MXFHeaderMetadataParser::testSourceTimecodeTrack() const
{
    return getSourceTimecodeComponentFromPreface(m_preface) != nullptr;
}

bool MXFHeaderMetadataParser::getSourceTimecodeComponentDropFrame() const
{
    const auto component = requiredSourceTimecode(m_preface);
    return guardedModelCall([&] { return component->getDropFrame(); });
}

std::int64_t MXFHeaderMetadataParser::getSourceTimecodeComponentStartTimecode() const
{
    const auto component = requiredSourceTimecode(m_preface);
    return guardedModelCall([&] { return component->getStartTimecode(); });
}

// Null means that no picture descriptor was found, whether the source package, its descriptor or a
// descriptor of that type is absent. Callers must test the result; only a missing preface or a
// failing model call throws.
std::shared_ptr<const PictureDescriptor> MXFHeaderMetadataParser::getPictureDescriptor() const
{
    requirePreface(m_preface);
    const auto package = getSourcePackageFromPreface(m_preface);
    if (!package)
        return nullptr;
    return guardedModelCall([&]() -> std::shared_ptr<const PictureDescriptor> {
        const std::shared_ptr<GenericDescriptor> descriptor = package->getDescriptor();
        if (!descriptor)
            return nullptr;
        // With several descriptors the first picture among the direct sub-descriptors wins: for
        // sound, picture, picture the one at index 1 is returned. Nested multiple descriptors are
        // not searched.
        if (const auto multiple = std::dynamic_pointer_cast<MultipleDescriptor>(descriptor)) {
            const std::size_t count = multiple->getSubDescriptorCount();
            for (std::size_t i = 0; i < count; ++i)
                if (auto picture = std::dynamic_pointer_cast<PictureDescriptor>(multiple->getSubDescriptorAt(i)))
                    return picture;
            return nullptr;
        }
        // A single descriptor is either the picture itself or, for instance for a sound-only file,
        // gives null through the cast.
        return std::dynamic_pointer_cast<PictureDescriptor>(descriptor);
    });
}

// A missing preface yields 0 here, where most other getters throw, so 0 need not be a version read
// from the file.
std::uint16_t MXFHeaderMetadataParser::getVersion() const
{
    if (!m_preface)
        return 0;
    return guardedModelCall([&] { return m_preface->getVersion(); });
}

} // namespace NS_ClipReader
} // namespace OSKOCORE
