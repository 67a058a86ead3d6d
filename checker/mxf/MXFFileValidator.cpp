// The MXF file validator: the build table of the validator chain, the read and the post-read steps.
#include "mxf/MXFFileValidator.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ios>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/iostreams/stream.hpp>
#include <libxml/tree.h>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/KLVHandler.h>
#include <klvmxf/MXFHandlers.h>
#include <nalo/MXFMetadataFactory.h>
#include <nalo/MXFRVProxySystemHandler.h>
#include <nalo/NALOMetadataHandler.h>
#include <nalo/NALOOverridableLocator.h>
#include <nalo/NALOReaderImpl.h>
#include <nalo/NALOValidationMode.h>
#include <nalo/file_device.h>
#include <util/assertion.h>
#include <util/bad_usage.h>
#include <util/path.h>

#include "discmeta/DocumentKindDetection.h"
#include "discmeta/MetadataFileKinds.h"
#include "essence/ChecksumValidator.h"
#include "essence/AVCBitstreamValidator.h"
#include "essence/AVCEssenceParser.h"
#include "essence/AVCHDRValidator.h"
#include "essence/BlemBitstreamValidator.h"
#include "essence/DVStreamValidator.h"
#include "essence/MPEG2BitstreamValidator.h"
#include "essence/ProResBitstreamValidator.h"
#include "essence/RAWBitstreamValidator.h"
#include "essence/VornBitstreamValidator.h"
#include "essence/TotalElementSizeValidator.h"
#include "essence/VC3BitstreamValidator.h"
#include "messages/xml/XMLLocator.h"
#include "messages/xml/XmlValidation.h"
#include "mxf/AS11Validator.h"
#include "mxf/AudioValidator.h"
#include "mxf/EssenceFileMetadata.h"
#include "mxf/MXFAcquisitionMetadataValidator.h"
#include "mxf/MXFEssenceValidator.h"
#include "mxf/MXFIndexValidator.h"
#include "mxf/MXFMetadataValidator.h"
#include "mxf/MXFValidatorHandler.h"
#include "mxf/NRTGrabber.h"
#include "mxf/NonRealtimeMetaMXFDataHandler.h"
#include "mxf/PictureEssenceDumper.h"
#include "mxf/constants/EssenceFormatFamily.h"
#include "mxf/constants/ValidatorErrorCodes.h"

namespace {

// The heads of the chain built so far: each new link takes the current head of every interface it
// has as its next handler and becomes that head. Links refer to the ones behind them by reference,
// so the chain owns every link until the run ends.
struct Chain : MXFFileValidator::Tails {
    // Type-erased ownership: shared_ptr<void> keeps the deleter of the real type, so links of
    // unrelated classes can share one vector and are still destroyed correctly.
    std::vector<std::shared_ptr<void>> links;

    // Makes the validator the head of each interface it derives from and leaves the other heads as
    // they were. Call it only after the validator has been constructed from the current heads;
    // linked earlier, it would be handed itself as its next handler. The KLV filter is no part of
    // this and has to be moved on by the builder concerned.
    template <typename Validator>
    void link(std::shared_ptr<Validator> const& validator)
    {
        links.push_back(validator);
        // The tests run at compile time, so a class that lacks an interface produces no
        // assignment, and events of that kind bypass it and go straight to the earlier head.
        if constexpr (std::is_base_of_v<MXFStructureHandler, Validator>)
            structure = validator;
        if constexpr (std::is_base_of_v<NALOMetadataHandler, Validator>)
            metadata = validator;
        if constexpr (std::is_base_of_v<MXFIndexHandler, Validator>)
            index = validator;
        if constexpr (std::is_base_of_v<MXFGCStructureHandler, Validator>)
            gcStructure = validator;
        if constexpr (std::is_base_of_v<MXFSDTICPSystemHandler, Validator>)
            sdtiCP = validator;
        if constexpr (std::is_base_of_v<MXFRVProxySystemHandler, Validator>)
            rvProxy = validator;
        if constexpr (std::is_base_of_v<MXFGCEssenceHandler, Validator>)
            gcEssence = validator;
    }
};

// Everything one validate call builds; released when it returns or unwinds.
struct Run {
    // Name and dump file name are kept as references, so both strings must outlive the run;
    // validate guarantees this by holding the run on its own stack. With a null handler the
    // locator and the run handler stay null too, and the builders pass those nulls on.
    Run(std::string const& name, int family, std::string const& pictureDumpFileName,
        std::shared_ptr<ErrorHandler> handler)
        : name(name), family(family), pictureDumpFileName(pictureDumpFileName), callerHandler(std::move(handler))
    {
        if (!callerHandler)
            return;
        locator = std::make_shared<NALOOverridableLocator>();
        runHandler = std::make_shared<NALOOverridableLocator::ErrorHandler>(callerHandler, locator);
    }

    std::string const& name;
    int family;
    std::string const& pictureDumpFileName;
    // The caller's handler, and the adapter that reports to it with the run's locator.
    std::shared_ptr<ErrorHandler> callerHandler;
    // The handlers are declared ahead of the chain and are therefore destroyed after it. Many
    // links hold only a raw pointer to them, so keep this order.
    std::shared_ptr<NALOOverridableLocator> locator;
    std::shared_ptr<ErrorHandler> runHandler;

    Chain chain;
    std::shared_ptr<MXFMetadataFactory> factory;
    // Where the element-size validator keeps the stream's BER length form; null without it.
    unsigned char const* berLengthForm = nullptr;
    // Hands the parsed AVC access units to the validators registered with it, in row order.
    std::shared_ptr<AVCEssenceParser> avcEssenceParser;
    std::shared_ptr<NRTGrabber> nrtGrabber;
    std::shared_ptr<EssenceFileMetadata> essenceFileMetadata;
    // The clip check after a schema-valid embedded document; empty: none.
    NrtClipCheck nrtClipCheck;

    // Post-read steps of the validators that have one; empty when the validator is not built.
    std::function<void()> checkSignalling;
    std::function<void(std::streamoff)> validateIndexTables;
    // Shared with the tails' readers of the index; null: the index validator keeps its own.
    std::shared_ptr<IndexSegmentStore> indexSegmentStore;

    // Non-owning views for the setters that take a raw pointer; null when the caller gave no
    // handler. The run keeps the objects alive.
    ErrorHandler* runHandlerPointer() const { return runHandler.get(); }
    ErrorHandler* callerHandlerPointer() const { return callerHandler.get(); }
};

// The only builder that reads the caller's tails. It wraps all of them in one link, and the later
// rows dereference the chain's heads without a null check, so this row has to come first.
void buildValidatorHandler(Run& run, MXFFileValidator::Tails const& tails)
{
    auto handler = std::make_shared<MXFValidatorHandler>(tails.structure, tails.metadata, tails.index,
                                                         tails.gcStructure, tails.sdtiCP, tails.rvProxy,
                                                         tails.gcEssence);
    handler->setErrorHandler(run.runHandler);
    run.chain.link(handler);
    // link does not handle filters, so the caller's KLV filter is copied here for the element-size
    // validator to pick up.
    run.chain.klvFilter = tails.klvFilter;
}

void buildDefaultMetadataFactory(Run& run, MXFFileValidator::Tails const&)
{
    // Has to precede the metadata validator, which receives this factory and then puts its own in
    // its place.
    run.factory = createNALODefaultMetadataFactory();
}

// The parser is a link like the others but is also kept in the run, because later rows register
// their validators with it as access-unit handlers.
void buildAVCEssenceParser(Run& run, MXFFileValidator::Tails const&)
{
    Chain& c = run.chain;
    run.avcEssenceParser = std::make_shared<AVCEssenceParser>(*c.gcEssence, *c.metadata);
    run.avcEssenceParser->setErrorHandler(run.runHandlerPointer());
    c.link(run.avcEssenceParser);
}

void buildElementSizeValidator(Run& run, MXFFileValidator::Tails const&)
{
    Chain& c = run.chain;
    auto validator = std::make_shared<TotalElementSizeValidator>(*c.gcEssence, *c.sdtiCP, *c.metadata, *c.structure,
                                                                 *c.gcStructure, c.klvFilter);
    validator->setErrorHandler(run.runHandlerPointer());
    c.link(validator);
    // The validator was constructed with the previous filter; from here on its own filter is the
    // head and the one the reader gets.
    c.klvFilter = validator->getKLVFilter();
    // Points at a byte that the validator hands out, so it is valid only while the chain owns that
    // validator, which is until the run ends.
    run.berLengthForm = validator->getBERLengthFormByte();
}

// Checks the segments during the read and the whole index after it.
void buildIndexValidator(Run& run, MXFFileValidator::Tails const&)
{
    Chain& c = run.chain;
    // The pointer is dereferenced in the constructor call below, so the element-size row must
    // already have run.
    util::assertion_check(run.berLengthForm != nullptr, "element-size validator built");
    auto validator = std::make_shared<MXFIndexValidator>(*c.index, *c.structure, *c.metadata, *c.gcStructure,
                                                         *c.gcEssence, *c.sdtiCP, *c.rvProxy, *run.berLengthForm,
                                                         run.family);
    validator->setErrorHandler(run.runHandlerPointer());
    validator->setLocator(run.locator);
    validator->setSegmentStore(run.indexSegmentStore);
    c.link(validator);
    util::assertion_check(run.avcEssenceParser != nullptr, "AVC essence parser built");
    // The validator now gets input by two routes: reader events through the chain and parsed
    // access units through the parser. The order of the addHandler calls over all rows is the
    // order in which the parser serves its handlers.
    run.avcEssenceParser->addHandler(validator);
    // The lambda holds its own shared pointer to the validator and is called with the stream
    // length once the read is over. The cast to unsigned relies on a length that is not negative;
    // validate checks the stream just before it asks for the position.
    run.validateIndexTables = [validator](std::streamoff length) {
        validator->validateIndexTables(static_cast<std::uint64_t>(length));
    };
}

void buildAcquisitionMetadataValidator(Run& run, MXFFileValidator::Tails const&)
{
    Chain& c = run.chain;
    auto validator = std::make_shared<MXFAcquisitionMetadataValidator>(*c.gcEssence, *c.sdtiCP, *c.metadata);
    validator->setErrorHandler(run.runHandlerPointer());
    c.link(validator);
}

// Registers with the parser after the index validator and before the HDR validator, as the table
// order dictates. It takes no essence head, since its access units come from the parser.
void buildAVCBitstreamValidator(Run& run, MXFFileValidator::Tails const&)
{
    Chain& c = run.chain;
    auto validator =
        std::make_shared<AVCBitstreamValidator>(*c.metadata, *c.gcStructure, *c.structure, *c.index, run.family);
    validator->setErrorHandler(run.runHandlerPointer());
    c.link(validator);
    util::assertion_check(run.avcEssenceParser != nullptr, "AVC essence parser built");
    run.avcEssenceParser->addHandler(validator);
}

// An essence validator of metadata, GC essence, GC structure and structure events that reports at
// the run's locator (MPEG2BitstreamValidator, DVStreamValidator).
template <typename Validator>
void buildEssenceStreamValidator(Run& run, MXFFileValidator::Tails const&)
{
    Chain& c = run.chain;
    auto validator = std::make_shared<Validator>(*c.metadata, *c.gcEssence, *c.gcStructure, *c.structure);
    validator->setErrorHandler(run.runHandlerPointer());
    validator->setLocator(run.locator);
    c.link(validator);
}

// A picture validator of metadata, GC essence and GC structure events that reports at the run's
// locator (BlemBitstreamValidator, VC3BitstreamValidator, RAWBitstreamValidator,
// VornBitstreamValidator).
template <typename Validator>
void buildPictureStreamValidator(Run& run, MXFFileValidator::Tails const&)
{
    Chain& c = run.chain;
    auto validator = std::make_shared<Validator>(*c.metadata, *c.gcEssence, *c.gcStructure);
    validator->setErrorHandler(run.runHandlerPointer());
    validator->setLocator(run.locator);
    c.link(validator);
}

// Takes the same heads as the picture stream builder but sets no locator, which is why it does not
// use that template.
void buildAudioValidator(Run& run, MXFFileValidator::Tails const&)
{
    Chain& c = run.chain;
    auto validator = std::make_shared<AudioValidator>(*c.metadata, *c.gcEssence, *c.gcStructure);
    validator->setErrorHandler(run.runHandlerPointer());
    c.link(validator);
}

// Reports without a locator position.
void buildProResValidator(Run& run, MXFFileValidator::Tails const&)
{
    Chain& c = run.chain;
    auto validator = std::make_shared<ProResBitstreamValidator>(*c.gcEssence, *c.gcStructure, *c.metadata);
    validator->setErrorHandler(run.runHandlerPointer());
    c.link(validator);
}

void buildEssenceValidator(Run& run, MXFFileValidator::Tails const&)
{
    Chain& c = run.chain;
    auto validator = std::make_shared<MXFEssenceValidator>(*c.gcEssence, *c.metadata, *c.gcStructure);
    validator->setErrorHandler(run.runHandlerPointer());
    c.link(validator);
}

// The recording factory it hands out replaces the default one.
void buildMetadataValidator(Run& run, MXFFileValidator::Tails const&)
{
    Chain& c = run.chain;
    // The length form is passed as a pointer here, not dereferenced as for the index validator, so
    // no assertion stands in front of it. The current factory goes in as well, so that the
    // validator can build on it.
    auto validator =
        std::make_shared<MXFMetadataValidator>(*c.metadata, *c.structure, run.berLengthForm, run.factory, run.family);
    validator->setErrorHandler(run.runHandlerPointer());
    validator->setLocator(run.locator);
    c.link(validator);
    // From here on run.factory is the validator's factory. That is why validate sets the error
    // handler on the factory, and hands it to the reader, only after the whole table has been
    // processed.
    run.factory = validator->getMetadataFactory();
}

// Reports to the caller's handler directly: its findings are about the side-car file, not a
// position in the MXF stream.
void buildChecksumValidator(Run& run, MXFFileValidator::Tails const&)
{
    Chain& c = run.chain;
    // The side-car name comes from the stream's name: for "dir/clip.mxf" it is "dir/clip.sum".
    auto validator =
        std::make_shared<ChecksumValidator>(checksumFileName(run.name), *c.structure, *c.gcStructure, *c.gcEssence);
    validator->setErrorHandler(run.callerHandlerPointer());
    c.link(validator);
}

// Judges the colour signalling once the read has ended, unless the read completed it earlier.
void buildHDRValidator(Run& run, MXFFileValidator::Tails const&)
{
    Chain& c = run.chain;
    auto validator = std::make_shared<AVCHDRValidator>(*c.metadata, *c.structure, *c.gcEssence, *c.sdtiCP);
    validator->setErrorHandler(run.runHandlerPointer());
    c.link(validator);
    util::assertion_check(run.avcEssenceParser != nullptr, "AVC essence parser built");
    run.avcEssenceParser->addHandler(validator);
    // Keeps the validator reachable for the step after the read; validate calls it before the
    // index tables are checked.
    run.checkSignalling = [validator] { validator->checkSignalling(); };
}

// Built for the AS-11 families only; reports to the caller's handler and is the last of the
// access-unit handlers.
void buildAS11Validator(Run& run, MXFFileValidator::Tails const&)
{
    // For other families nothing is linked and nothing is registered with the parser, so the heads
    // stay those of the previous row. The same two families choose the reader's mode in
    // validationMode; keep the two places in step.
    if (run.family != ESSENCE_FORMAT_FAMILY_AS11_AVC && run.family != ESSENCE_FORMAT_FAMILY_AS11_X1)
        return;
    Chain& c = run.chain;
    auto validator = std::make_shared<AS11Validator>(*c.metadata, run.family);
    validator->setErrorHandler(run.callerHandlerPointer());
    c.link(validator);
    util::assertion_check(run.avcEssenceParser != nullptr, "AVC essence parser built");
    run.avcEssenceParser->addHandler(validator);
}

void buildNrtGrabber(Run& run, MXFFileValidator::Tails const&)
{
    // Kept in the run besides the chain, because the collected document text and the scheme
    // version are read from it after the read has ended.
    run.nrtGrabber = std::make_shared<NRTGrabber>(*run.chain.metadata, run.runHandlerPointer());
    run.chain.link(run.nrtGrabber);
}

void buildNrtDataHandler(Run& run, MXFFileValidator::Tails const&)
{
    Chain& c = run.chain;
    // Shared between the handler and the run, so that the clip check can be given the same object
    // after the read. Unlike most links, this handler takes the next handlers as shared pointers.
    run.essenceFileMetadata = std::make_shared<EssenceFileMetadata>();
    auto handler = std::make_shared<merid::NonRealtimeMetaMXFDataHandler>(run.essenceFileMetadata, c.sdtiCP,
                                                                          c.gcStructure, c.index, c.metadata);
    c.link(handler);
}

void buildPictureEssenceDumper(Run& run, MXFFileValidator::Tails const&)
{
    // An empty file name means that no dump is wanted; the row then leaves the chain unchanged.
    if (run.pictureDumpFileName.empty())
        return;
    run.chain.link(std::make_shared<PictureEssenceDumper>(*run.chain.gcEssence, run.pictureDumpFileName));
}

// The validators of the chain, tail first. A row links its validator in front of the current heads
// of the interfaces it has, so a validator that is not built simply leaves its place out.
struct BuildRow {
    char const* name;
    void (*build)(Run&, MXFFileValidator::Tails const&);
};

// The row order carries dependencies. MXFValidatorHandler comes first because the others
// dereference its heads; the default factory precedes the metadata validator; the AVC parser
// precedes the index, AVC bitstream, HDR and AS-11 rows that register with it; the element-size
// validator precedes the index and metadata validators that use its length form. Events run the
// other way: the reader calls the link built last for an interface first.
constexpr BuildRow BUILD_TABLE[] = {
    {"MXFValidatorHandler",                 buildValidatorHandler},
    {"default header-metadata factory",     buildDefaultMetadataFactory},
    {"AVCEssenceParser",                    buildAVCEssenceParser},
    {"TotalElementSizeValidator",           buildElementSizeValidator},
    {"MXFIndexValidator",                   buildIndexValidator},
    {"MXFAcquisitionMetadataValidator",     buildAcquisitionMetadataValidator},
    {"AVCBitstreamValidator",               buildAVCBitstreamValidator},
    {"BlemBitstreamValidator",              buildPictureStreamValidator<BlemBitstreamValidator>},
    {"VC3BitstreamValidator",               buildPictureStreamValidator<VC3BitstreamValidator>},
    {"RAWBitstreamValidator",               buildPictureStreamValidator<RAWBitstreamValidator>},
    {"VornBitstreamValidator",              buildPictureStreamValidator<VornBitstreamValidator>},
    {"MPEG2BitstreamValidator",             buildEssenceStreamValidator<MPEG2BitstreamValidator>},
    {"DVStreamValidator",                   buildEssenceStreamValidator<DVStreamValidator>},
    {"AudioValidator",                      buildAudioValidator},
    {"ProResBitstreamValidator",            buildProResValidator},
    {"MXFEssenceValidator",                 buildEssenceValidator},
    {"MXFMetadataValidator",                buildMetadataValidator},
    {"ChecksumValidator",                   buildChecksumValidator},
    {"AVCHDRValidator",                     buildHDRValidator},
    {"AS11Validator",                       buildAS11Validator},
    {"NRT grabber",                         buildNrtGrabber},
    {"NonRealtimeMetaMXFDataHandler",       buildNrtDataHandler},
    {"PictureEssenceDumper",                buildPictureEssenceDumper},
};

// Any family other than the two AS-11 ones reads in the default mode, including values unknown
// here.
NALOValidationMode::Enum validationMode(int family)
{
    if (family == ESSENCE_FORMAT_FAMILY_AS11_AVC)
        return NALOValidationMode::AS11_AVC;
    if (family == ESSENCE_FORMAT_FAMILY_AS11_X1)
        return NALOValidationMode::AS11_X1;
    return NALOValidationMode::DEFAULT;
}

// Progress messages go to the caller's handler directly, without the run's locator, and are
// dropped when there is none.
void info(Run const& run, char const* text)
{
    if (run.callerHandler)
        run.callerHandler->info(text);
}

// Cuts the last extension, but only when its dot belongs to the file name. "a.b/clip" has its dot
// at 1 and its base name at 4, so it is returned whole; "clip.tar.mxf" gives "clip.tar". Both
// slash kinds count as separators on every platform.
std::string nameStem(std::string const& name)
{
    auto const dot = name.rfind('.');
    auto const separator = name.find_last_of("/\\");
    auto const baseStart = separator == std::string::npos ? 0 : separator + 1;
    // A dot at the very start of the base name also counts as an extension: "x/.mxf" has dot and
    // base both at 2 and gives "x/".
    if (dot != std::string::npos && baseStart <= dot)
        return name.substr(0, dot);
    return name;
}

// Lets unique_ptr release the libxml2 tree on each way out of the document step, including an
// exception.
struct DocumentDeleter {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

// Keeps the XML locator in force on the run's handler for the document step, also when it throws.
class XMLLocatorScope {
public:
    // The handler is given the locator by reference, so the locator has to be declared before the
    // scope and thus outlive it. A null handler turns the whole scope into a no-op.
    XMLLocatorScope(ErrorHandler* handler, XMLLocator const& locator) : handler_(handler)
    {
        if (!handler_)
            return;
        handler_->setLocator(locator);
        handler_->startStream();
    }
    ~XMLLocatorScope()
    {
        if (!handler_)
            return;
        // An exception that escapes a destructor ends the program, so whatever endStream throws
        // stops here.
        try {
            handler_->endStream();
        } catch (...) {
            // Already unwinding from the step or ending normally with nothing left to report.
        }
    }
    XMLLocatorScope(XMLLocatorScope const&) = delete;
    XMLLocatorScope& operator=(XMLLocatorScope const&) = delete;

private:
    ErrorHandler* handler_;
};

// Runs the checks from coarse to fine: parse, recognise the document kind, compare versions,
// validate against the schema, then the clip check. An unknown kind or a schema failure ends the
// step, while a version mismatch is only reported and the schema check still runs.
void validateEmbeddedNrtDocument(Run const& run)
{
    XMLLocator xmlLocator;
    XMLLocatorScope scope(run.runHandlerPointer(), xmlLocator);
    info(run, "Validating embedded NRT metadata");
    std::unique_ptr<xmlDoc, DocumentDeleter> const document(
        parseXmlMemory(run.nrtGrabber->getDocumentText(), &xmlLocator, run.runHandlerPointer()));
    // Comes before the schema validation below, which is the step that loads schema files.
    registerSchemaInputCallbacks();
    XmlDocumentType const type = detectXmlDocumentType(document.get());

    if (type.kind != XmlFileKind::NonRealTimeMeta) {
        if (run.callerHandler)
            run.callerHandler->error(E_XMLVALIDATOR_XSD_UNRECOGNISED, "unrecognised XML document schema");
        return;
    }
    int const schemeVersion = run.nrtGrabber->getSchemeVersion();
    // The comparison needs a scheme version from the MXF metadata; when the grabber has none, the
    // document is judged by its schema alone.
    if (schemeVersion != NRTGrabber::NO_SCHEME_VERSION && !nrtSchemeVersionMatches(schemeVersion, type.version) &&
        run.callerHandler)
        run.callerHandler->error(E_XML_SCHEMA,
                                 "TextBasedObject.TextBasedMetadataPayloadSchemeID inconsistent with NRT XML schema "
                                 "version");
    if (!validateXmlWithSchema(document.get(), SchemaFileNames::NonRealTimeMetaV220, &xmlLocator,
                               run.runHandlerPointer()))
        return;
    info(run, "XSD Validation successful");
    if (run.nrtClipCheck) {
        // The clip check gets an absolute path, so a relative name is resolved against the current
        // directory first. The document name is derived from the resolved path: "/x/clip.mxf"
        // gives "/x/clipM01.XML".
        std::string const path = util::path::is_relative(run.name)
                                     ? util::path::absolute(util::path::current_path(), run.name)
                                     : run.name;
        run.nrtClipCheck(embeddedNrtDocumentName(path), document.get(), path, run.essenceFileMetadata,
                         run.runHandlerPointer());
    }
}

} // namespace

std::string checksumFileName(std::string const& name) { return nameStem(name) + ".sum"; }

std::string embeddedNrtDocumentName(std::string const& name) { return nameStem(name) + "M01.XML"; }

// The version byte holds the major number in its high nibble and the minor one in its low nibble.
// For 0x22 that is 10 * 2 + 2 = 22, which matches a document version of 2.2 because 2.2 * 10
// rounds to 22. NaN and infinity match nothing.
bool nrtSchemeVersionMatches(int versionByte, double documentVersion)
{
    if (!std::isfinite(documentVersion))
        return false;
    int const major = (versionByte >> 4) & 0x0F;
    int const minor = versionByte & 0x0F;
    // Rounding first absorbs the binary representation error of decimals such as 2.2, so the
    // equality test then compares whole numbers.
    return std::round(documentVersion * 10.0) == static_cast<double>(10 * major + minor);
}

MXFFileValidator::MXFFileValidator(std::string const& pictureDumpFileName) : pictureDumpFileName_(pictureDumpFileName)
{
}

// The tails set here and below belong to the object, not to a run: each validate call builds a new
// chain in front of them, so they stay in place for the next call.
void MXFFileValidator::setStructureHandler(std::shared_ptr<MXFStructureHandler> handler)
{
    tails_.structure = std::move(handler);
}

void MXFFileValidator::setMetadataHandler(std::shared_ptr<NALOMetadataHandler> handler)
{
    tails_.metadata = std::move(handler);
}

void MXFFileValidator::setIndexHandler(std::shared_ptr<MXFIndexHandler> handler) { tails_.index = std::move(handler); }

void MXFFileValidator::setGCStructureHandler(std::shared_ptr<MXFGCStructureHandler> handler)
{
    tails_.gcStructure = std::move(handler);
}

void MXFFileValidator::setSDTICPSystemHandler(std::shared_ptr<MXFSDTICPSystemHandler> handler)
{
    tails_.sdtiCP = std::move(handler);
}

void MXFFileValidator::setRVProxySystemHandler(std::shared_ptr<MXFRVProxySystemHandler> handler)
{
    tails_.rvProxy = std::move(handler);
}

void MXFFileValidator::setGCEssenceHandler(std::shared_ptr<MXFGCEssenceHandler> handler)
{
    tails_.gcEssence = std::move(handler);
}

// Becomes the innermost filter: the element-size validator is constructed with it and hands the
// reader a filter of its own.
void MXFFileValidator::setKLVFilter(std::shared_ptr<KLVFilter> filter) { tails_.klvFilter = std::move(filter); }

// An empty function switches the clip check off. Each run takes a copy at its start.
void MXFFileValidator::setNrtClipCheck(NrtClipCheck check) { nrtClipCheck_ = std::move(check); }

void MXFFileValidator::setIndexSegmentStore(std::shared_ptr<IndexSegmentStore> store)
{
    indexSegmentStore_ = std::move(store);
}

void MXFFileValidator::validate(std::string const& path, int family, std::shared_ptr<ErrorHandler> handler)
{
    if (handler)
        handler->info("Opening " + path);
    using FileStream = boost::iostreams::stream<nalo::file_source>;
    std::shared_ptr<FileStream> stream;
    // Opening can fail in two ways, by an exception or by a stream that is not good; both end as
    // the same usage error.
    try {
        stream = std::make_shared<FileStream>(path, std::ios_base::in | std::ios_base::binary);
    } catch (std::ios_base::failure const&) {
        throw util::cmd::bad_usage("cannot open MXF file for reading");
    }
    if (!stream->good())
        throw util::cmd::bad_usage("cannot open MXF file for reading");
    validate(path, stream, family, std::move(handler));
}

void MXFFileValidator::validate(std::string const& name, std::shared_ptr<std::istream> stream, int family,
                                std::shared_ptr<ErrorHandler> handler)
{
    // Declared before the reader and so destroyed after it: the links outlive the reader that
    // calls them, also when an exception unwinds.
    Run run(name, family, pictureDumpFileName_, std::move(handler));
    run.nrtClipCheck = nrtClipCheck_;
    run.indexSegmentStore = indexSegmentStore_;

    auto const reader = createNALOReader(stream, validationMode(family));
    reader->setErrorHandler(run.runHandler);

    for (BuildRow const& row : BUILD_TABLE)
        row.build(run, tails_);
    // Waits until the table is done because the metadata validator replaces the factory on the
    // way; set earlier, the handler would reach only the default one.
    if (run.runHandler)
        run.factory->setErrorHandler(run.runHandler);

    // The heads are final only now. Taken before the loop ended, they would leave out the links
    // built later.
    Chain const& heads = run.chain;
    reader->setKLVFilter(heads.klvFilter);
    reader->setStructureHandler(heads.structure);
    reader->setMetadataHandler(heads.metadata);
    reader->setIndexHandler(heads.index);
    reader->setGCStructureHandler(heads.gcStructure);
    reader->setSDTICPSystemHandler(heads.sdtiCP);
    reader->setRVProxySystemHandler(heads.rvProxy);
    reader->setGCEssenceHandler(heads.gcEssence);
    reader->setMetadataFactory(run.factory);

    info(run, "Validating sequential read");
    // Drives the whole chain: the links receive their events during this call. If it throws, none
    // of the later steps run.
    reader->read();

    if (run.checkSignalling)
        run.checkSignalling();

    info(run, "Validating index tables");
    // Reading up to the end can leave the stream in a failed state, in which the seek would not
    // work, so the flags are cleared first.
    stream->clear();
    stream->seekg(0, std::ios::end);
    // Catches a stream that cannot seek, before its position is taken for the length of the file.
    util::assertion_check(stream->good(), "stream is good()");
    std::streamoff const length = stream->tellg();
    if (run.validateIndexTables)
        run.validateIndexTables(length);

    // An empty text means that the file carried no embedded document, and the step is left out
    // without a message.
    if (run.nrtGrabber && !run.nrtGrabber->getDocumentText().empty())
        validateEmbeddedNrtDocument(run);

    info(run, "Validation complete");
}
