// Test support for the sequential reader: recording handlers and a listing of top-level KLV items.
#include "NALOReaderRecorder.h"

#include <iomanip>
#include <istream>

#include <klvmxf/GenericKLVReader.h>
#include <klvmxf/KLVBERLength.h>
#include <klvmxf/Locator.h>
#include <klvmxf_testing/Ffmpeg.h>
#include <nalo/StructuralMetadata.h>
#include <util/uuid.h>

namespace nalotest {

// Uses the key's own stream operator, so event lines and test messages show a key in one and the
// same notation.
std::string keyText(KLVKey const& key)
{
    std::ostringstream text;
    text << key;
    return text.str();
}

std::string readFile(std::string const& path)
{
    return klvmxf_testing::readFile(path);
}

namespace {

// Gives one " tag:size" per item, with the tag in hex and the size in decimal: tag 0x3C0A with 16
// bytes becomes " 3c0a:16". The leading blank lets callers append the result straight to the event
// name; an empty list adds nothing.
std::string itemsText(std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items)
{
    std::ostringstream text;
    // std::hex stays in force on a stream until it is changed, so without std::dec the sizes would
    // come out in hex too.
    for (auto const& [tag, value] : items)
        text << ' ' << std::hex << tag << std::dec << ':' << value.size();
    return text.str();
}

} // namespace

namespace {

// Leads the reader's reports into Recorder::report(). It shares ownership of the recorder, so the
// recorder lives as long as an error handler that may still report to it.
class RecordingErrors : public ErrorHandler {
public:
    explicit RecordingErrors(std::shared_ptr<Recorder> recorder) : recorder_(std::move(recorder)) {}

    // The locator offered here is dropped because report() takes its offset from
    // Recorder::locator, as the event lines do. Reports and events can therefore be compared by
    // position.
    void setLocator(Locator const&) override {}
    // Ignored, so that the "startStream" and "endStream" lines come from the structure handler
    // alone and do not appear twice.
    void startStream() override {}
    void endStream() override {}
    void warning(util::uuid const& code, std::string const& text) override { recorder_->report("warning", code, text); }
    void error(util::uuid const& code, std::string const& text) override { recorder_->report("error", code, text); }
    void fatalError(util::uuid const& code, std::string const& text) override
    {
        recorder_->report("fatal", code, text);
    }

private:
    std::shared_ptr<Recorder> recorder_;
};

} // namespace

// `self` must be the shared pointer that owns this very object, since the class has no means of
// making one from `this`. Call it before read(); handlers set on the reader afterwards replace the
// recorder for their interface.
void Recorder::attach(NALOReaderImpl& reader, std::shared_ptr<Recorder> const& self)
{
    // The adapter is built on `locator`, the same object that position() reads. With another
    // locator here the offsets in the recorded lines would not follow the run.
    reader.setErrorHandler(
        std::make_shared<NALOOverridableLocator::ErrorHandler>(std::make_shared<RecordingErrors>(self), locator));
    reader.setStructureHandler(self);
    reader.setMetadataHandler(self);
    reader.setIndexHandler(self);
    reader.setGCStructureHandler(self);
    reader.setSDTICPSystemHandler(self);
    reader.setRVProxySystemHandler(self);
    reader.setGCEssenceHandler(self);
}

// Appends the offset to the stored line but hands the callback the bare text, so callbacks can
// compare it without cutting off the " @" part.
void Recorder::add(std::string const& line)
{
    events.push_back(line + " @" + std::to_string(position()));
    // Called after the line is stored: when the callback throws, the event that triggered it is
    // already in `events`.
    if (onEvent)
        onEvent(line);
}

// The prefix may end inside an event name, so "picture" also finds "pictureMetadata" lines. Stream
// order is kept, and an empty prefix returns every line.
std::vector<std::string> Recorder::eventsStartingWith(std::string const& prefix) const
{
    std::vector<std::string> found;
    for (std::string const& event : events)
        if (event.rfind(prefix, 0) == 0)
            found.push_back(event);
    return found;
}

// Stores the report before calling onReport, so it is kept even when the callback throws. Unlike
// onEvent, this callback receives the whole line with its offset.
void Recorder::report(char const* level, util::uuid const& code, std::string const& text)
{
    reports.push_back(std::string(level) + ' ' + util::to_string(code) + ' ' + text + " @" + std::to_string(position()));
    if (onReport)
        onReport(reports.back());
}

void Recorder::startStream() { add("startStream"); }

void Recorder::runIn(unsigned long long length) { add("runIn " + std::to_string(length)); }

void Recorder::endStream(bool stopped) { add(std::string("endStream ") + (stopped ? "1" : "0")); }

void Recorder::startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packLength)
{
    add("startPartition " + keyText(key) + " this " + std::to_string(value.thisPartition) + " pack "
        + std::to_string(packLength));
}

void Recorder::endPartition(KLVKey const& key) { add("endPartition " + keyText(key)); }

void Recorder::randomIndex(MXFRandomIndex const& index)
{
    add("randomIndex " + std::to_string(index.entries.size()));
}

void Recorder::startMetadata() { add("startMetadata"); }

void Recorder::endMetadata() { add("endMetadata"); }

void Recorder::model(std::vector<std::shared_ptr<MetadataRoot>> const& roots)
{
    // The test for an empty list must come first, because front() needs an element. Only the first
    // root is looked at: a Preface further back does not add " preface".
    bool const preface = !roots.empty() && std::dynamic_pointer_cast<Preface>(roots.front()) != nullptr;
    add("model " + std::to_string(roots.size()) + (preface ? " preface" : ""));
}

void Recorder::xmlMetadata(unsigned char const* bytes, unsigned long size)
{
    // A long value by its size; one not held by its length alone.
    if (bytes == nullptr && size != 0)
        add("xmlMetadata null " + std::to_string(size));
    else if (size > 4096)
        add("xmlMetadata " + std::to_string(size) + " bytes");
    else
        add("xmlMetadata '" + std::string(reinterpret_cast<char const*>(bytes), size) + "'");
}

void Recorder::startIndex() { add("startIndex"); }

void Recorder::endIndex() { add("endIndex"); }

void Recorder::handle(MXFIndexTableSegment const& segment)
{
    // The whole segment is kept because the event line below carries just its start position.
    segments.push_back(segment);
    add("segment " + std::to_string(std::streamoff(segment.startPosition)));
}

void Recorder::startEssence(unsigned long long) { add("startEssence"); }

void Recorder::endEssence() { add("endEssence"); }

void Recorder::startEditUnit() { add("startEditUnit"); }

void Recorder::endEditUnit() { add("endEditUnit"); }

void Recorder::startSlice() { add("startSlice"); }

void Recorder::endSlice() { add("endSlice"); }

void Recorder::startCBEDelta(unsigned long long) { add("startCBEDelta"); }

void Recorder::endCBEDelta() { add("endCBEDelta"); }

void Recorder::startVBEDelta(unsigned long long) { add("startVBEDelta"); }

void Recorder::endVBEDelta() { add("endVBEDelta"); }

void Recorder::systemMetadata(MXFSDTICPSystemMetadata const& metadata)
{
    add("systemMetadata " + std::to_string(metadata.continuityCount));
}

void Recorder::packageMetadata(std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items)
{
    add("packageMetadata" + itemsText(items));
}

void Recorder::pictureMetadata(std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items)
{
    add("pictureMetadata" + itemsText(items));
}

void Recorder::soundMetadata(std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items)
{
    add("soundMetadata" + itemsText(items));
}

void Recorder::dataMetadata(std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items)
{
    add("dataMetadata" + itemsText(items));
}

void Recorder::controlElement(unsigned int tag, std::vector<unsigned char> const& value)
{
    add("controlElement " + std::to_string(tag) + ' ' + std::to_string(value.size()));
}

// The payload goes into the line as text, so a test that splits the line at blanks needs payloads
// without blanks.
void Recorder::proxyItem(unsigned int flag, std::vector<unsigned char> const& payload)
{
    add("proxyItem " + std::to_string(flag) + ' ' + std::string(payload.begin(), payload.end()));
}

// Opens an entry in `elements` that element() completes on delivery. The entry is made for a
// declined element too, and then keeps its deliveredAt of -1 and empty data.
bool Recorder::wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer)
{
    add("wantsEssence " + keyText(key) + ' ' + std::to_string(length));
    ReceivedElement received;
    received.key = key;
    received.length = length;
    received.wantedAt = position();
    received.form = form_;
    elements.push_back(std::move(received));
    // In the other cases `buffer` is left as it came. own_ is reused, so the pointer holds until
    // the next element that is given this buffer; element() has copied the bytes by then.
    if (wantEssence && ownBuffer) {
        own_.resize(length);
        buffer = own_.data();
    }
    return wantEssence;
}

// Completes the entry opened last, so an element must be delivered before wantsEssence() is called
// for the next one. The length given here goes into the event line, while the entry keeps the
// length announced earlier.
void Recorder::element(char const* kind, KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    add(std::string(kind) + ' ' + keyText(key) + ' ' + std::to_string(length));
    // A delivery that no wantsEssence() came before has no entry to complete; its event line is
    // recorded all the same.
    if (elements.empty())
        return;
    ReceivedElement& received = elements.back();
    received.deliveredAt = position();
    // An element too long to hold arrives without data.
    if (data == nullptr)
        received.data.clear();
    else
        received.data.assign(data, data + length);
}

void Recorder::pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    element("picture", key, data, length);
}

void Recorder::soundElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    element("sound", key, data, length);
}

void Recorder::dataElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    element("data", key, data, length);
}

void Recorder::compoundElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    element("compound", key, data, length);
}

void Recorder::changeBERLengthForm(unsigned char form)
{
    // Kept for the next wantsEssence(), which copies it into the element's entry.
    form_ = form;
    add("changeBERLengthForm " + std::to_string(form));
}

void RecordingKLVFilter::changeBERLengthForm(unsigned char newForm)
{
    // Stored before it is passed on, so that startIndividualItem() prints the form that applies to
    // its item.
    form = newForm;
    DullKLVFilter::changeBERLengthForm(newForm);
}

bool RecordingKLVFilter::startIndividualItem(KLVKey const& key, unsigned long long length)
{
    // Pushed directly, so the line has no offset and does not call onEvent. It is written before
    // the event goes on and its counterpart after, so lines that these two calls give rise to
    // further down stand between "klv start" and "klv end".
    recorder_.events.push_back("klv start " + keyText(key) + " form " + std::to_string(form));
    return DullKLVFilter::startIndividualItem(key, length);
}

void RecordingKLVFilter::endIndividualItem(KLVKey const& key)
{
    DullKLVFilter::endIndividualItem(key);
    recorder_.events.push_back("klv end " + keyText(key));
}

namespace {

// Makes one entry per item whatever its coding, as all four start events lead to add(), which
// answers false.
class ItemLister : public DullKLVHandler {
public:
    std::vector<ListedItem> items;

    // Only the address is kept. The locator must be set before the first item arrives and must
    // live through the parse, because add() reads it each time.
    void setLocator(Locator const& locator) override { locator_ = &locator; }
    void changeBERLengthForm(unsigned char form) override { form_ = form; }
    bool startIndividualItem(KLVKey const& key, unsigned long long length) override { return add(key, length); }
    bool startFixedLengthPack(KLVKey const& key, unsigned long long length) override { return add(key, length); }
    bool startVariableLengthPack(KLVKey const& key, unsigned long long length, klvutil::LengthType) override
    {
        return add(key, length);
    }
    bool startLocalSet(KLVKey const& key, unsigned long long length, klvutil::TagType, klvutil::LengthType) override
    {
        return add(key, length);
    }

private:
    // Called when the locator stands at the first byte of the value, and counts back over the
    // length field and the 16-byte key. With form 0x83, a field of four octets, a value at 1020
    // gives a key at 1020 - 16 - 4 = 1000.
    bool add(KLVKey const& key, unsigned long long length)
    {
        long long const valueAt = std::streamoff(locator_->streampos());
        long long const keyAt = valueAt - 16 - static_cast<long long>(klvutil::getBERLengthFieldOctets(form_));
        items.push_back({key, keyAt, valueAt, length});
        return false;
    }

    Locator const* locator_ = nullptr;
    // Applies to items that arrive before a length form has been announced.
    unsigned char form_ = 0x83;
};

} // namespace

// Each call has its own lister and reader, so no position or length form carries over from one
// file to the next. An exception of the parse goes to the caller.
std::vector<ListedItem> listItems(std::string const& file)
{
    std::istringstream in(file);
    ItemLister lister;
    GenericKLVReader reader(lister);
    reader.parse(in, 0);
    return lister.items;
}

// Turns a std::exception of the read into text in the result. Anything else thrown, such as a
// test's own type, passes through, and the recorder is then lost to the caller.
Read readWithRecorder(std::shared_ptr<std::istream> in, std::function<void(NALOReaderImpl&, Recorder&)> const& prepare)
{
    Read result;
    result.recorder = std::make_shared<Recorder>();
    std::shared_ptr<NALOReaderImpl> reader = createNALOReader(std::move(in), NALOValidationMode::DEFAULT);
    result.recorder->attach(*reader, result.recorder);
    // Runs after attach() and before read(), so it can replace single handlers or change the
    // recorder's answers. The default is an empty function, which must not be called.
    if (prepare)
        prepare(*reader, *result.recorder);
    try {
        reader->read();
    } catch (std::exception const& failure) {
        result.failure = failure.what();
        // Keeps the rule that an empty `failure` means read() returned, also for an exception
        // without text.
        if (result.failure.empty())
            result.failure = "?";
    }
    return result;
}

Read readBytes(std::string const& bytes, std::function<void(NALOReaderImpl&, Recorder&)> const& prepare)
{
    return readWithRecorder(std::make_shared<std::istringstream>(bytes), prepare);
}

} // namespace nalotest
