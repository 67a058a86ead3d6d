// Test helpers of the SDTI-CP tests: a recording error handler and a recording system handler.
#pragma once

#include <string>
#include <vector>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/MXFErrorCodes.h>
#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFSDTICPSystemMetadata.h>

namespace sdticptest {

// Turns an identifier back into the name of its constant, so expected reports can be written as
// readable text. The list macro expands to one comparison per error code and the first match
// returns; a code outside the list gives "unknown code".
inline std::string codeName(util::uuid const& code)
{
// The entry's other parameters have to be accepted because the list passes them, but only the name
// is used, both as the constant to compare with and, through #name, as text.
#define SDTICPTEST_CODE_NAME(category, name, major, minor) \
    if (code == name)                                      \
        return #name;
    KLVMXF_MXF_ERROR_CODES(SDTICPTEST_CODE_NAME)
#undef SDTICPTEST_CODE_NAME
    return "unknown code";
}

// Each report as "warning|error|fatal <code name>: <text>".
class RecordingErrorHandler : public ErrorHandler {
public:
    std::vector<std::string> reports;

    // Positions are ignored, so the recorded lines do not depend on where a fault was found.
    void setLocator(Locator const&) override {}
    void startStream() override {}
    void endStream() override {}
    void warning(util::uuid const& code, std::string const& text) override { add("warning", code, text); }
    void error(util::uuid const& code, std::string const& text) override { add("error", code, text); }
    void fatalError(util::uuid const& code, std::string const& text) override { add("fatal", code, text); }

private:
    void add(char const* level, util::uuid const& code, std::string const& text)
    {
        reports.push_back(std::string(level) + " " + codeName(code) + ": " + text);
    }
};

// Each event as a line, its records and sets kept; then passed on to `next` when one is given.
class RecordingSystemHandler : public MXFSDTICPSystemHandler {
public:
    using Items = std::vector<std::pair<unsigned int, std::vector<unsigned char>>>;

    RecordingSystemHandler() = default;
    // Keeps the address of the next handler without owning it, so that handler has to outlive this
    // one.
    explicit RecordingSystemHandler(MXFSDTICPSystemHandler& next) : next_(&next) {}

    // The number in a line is the continuity count for a pack, the item count for a set and the
    // tag for a control element.
    std::vector<std::string> events;
    std::vector<MXFSDTICPSystemMetadata> records;
    // Control elements are kept here too, as sets of one item, so an index counts them along with
    // the metadata sets.
    std::vector<Items> sets;

    void systemMetadata(MXFSDTICPSystemMetadata const& metadata) override
    {
        records.push_back(metadata);
        // Recording comes before passing on, so the event is kept even if the next handler throws.
        events.push_back("systemMetadata " + std::to_string(metadata.continuityCount));
        if (next_ != nullptr)
            next_->systemMetadata(metadata);
    }
    void packageMetadata(Items const& items) override
    {
        set("packageMetadata", items, &MXFSDTICPSystemHandler::packageMetadata);
    }
    void pictureMetadata(Items const& items) override
    {
        set("pictureMetadata", items, &MXFSDTICPSystemHandler::pictureMetadata);
    }
    void soundMetadata(Items const& items) override
    {
        set("soundMetadata", items, &MXFSDTICPSystemHandler::soundMetadata);
    }
    void dataMetadata(Items const& items) override
    {
        set("dataMetadata", items, &MXFSDTICPSystemHandler::dataMetadata);
    }
    void controlElement(unsigned int tag, std::vector<unsigned char> const& value) override
    {
        sets.push_back({{tag, value}});
        events.push_back("controlElement " + std::to_string(tag));
        if (next_ != nullptr)
            next_->controlElement(tag, value);
    }

private:
    // The member pointer names a virtual function of the base class, so the call through it
    // reaches the override of the next handler.
    void set(char const* name, Items const& items, void (MXFSDTICPSystemHandler::*pass)(Items const&))
    {
        sets.push_back(items);
        events.push_back(std::string(name) + " " + std::to_string(items.size()));
        if (next_ != nullptr)
            (next_->*pass)(items);
    }

    MXFSDTICPSystemHandler* next_ = nullptr;
};

} // namespace sdticptest
