// vnt_rvxml nrt FILE [--frames N,N,...] [--partial FIRST COUNT]: a clip's non-real-time metadata
// read by the view's parser and written back (with --partial, the document of that frame range),
// then "duration=<n>" and per listed frame "frame=<n> tc=<hh:mm:ss:ff>" or its SDKException.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <nalo/TimecodeCalculator.h>
#include <OSKOCOREAPI/SDKException.h>
#include <RVXML/NonRealTimeMetaManager.h>

bool readManagementFile(const char* path, std::istringstream& in); // vnt_rvxml.cpp

namespace {

bool parseFrameNumber(const std::string& text, unsigned int& value)
{
    // Digits only: strtoull by itself would skip leading blanks and accept a sign, turning "-1"
    // into a huge number.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    errno = 0;
    const unsigned long long number = std::strtoull(text.c_str(), nullptr, 10);
    // The wider type makes the 32-bit limit testable: 4294967295 passes and 4294967296 is refused.
    // Longer numbers that overflow even this type set errno.
    if (errno != 0 || number > 0xFFFFFFFFull)
        return false;
    value = static_cast<unsigned int>(number);
    return true;
}

bool parseFrameList(const std::string& text, std::vector<unsigned int>& frames)
{
    std::istringstream in(text);
    std::string item;
    // An empty item between commas, as in "1,,2", fails as a number. A comma at the end, as in
    // "1,2,", yields no further item and is accepted.
    while (std::getline(in, item, ',')) {
        unsigned int frame = 0;
        if (!parseFrameNumber(item, frame))
            return false;
        frames.push_back(frame);
    }
    return !frames.empty();
}

// hh:mm:ss:ff of a count of frames from midnight.
std::string timecodeText(const OSKOCORE::RVXML::NonRealTimeMetaManager& manager, unsigned int frame)
{
    const unsigned int count = manager.getTimecode(frame);
    const auto calculator =
        createTimecodeCalculator(manager.getTcFps(), manager.isTimecodeDropFrame(frame), manager.getHalfStep());
    // Without a calculator for this rate the raw frame count is shown, as in "tc=count 250".
    if (!calculator)
        return "count " + std::to_string(count);
    const TimecodeFields fields = calculator->fields(count);
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u:%02u", unsigned(fields.hours), unsigned(fields.minutes),
                  unsigned(fields.seconds), unsigned(fields.frames));
    return text;
}

} // namespace

int runNrt(int argc, char** argv)
{
    std::vector<unsigned int> frames;
    bool partial = false;
    unsigned int first = 0;
    unsigned int count = 0;
    // The options start after program, kind and file. Each condition checks that its arguments
    // exist before parsing them, so a missing or malformed value ends in the usage text. Repeated
    // --frames lists add up, while a later --partial replaces an earlier one.
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc && parseFrameList(argv[i + 1], frames)) {
            ++i;
        } else if (std::strcmp(argv[i], "--partial") == 0 && i + 2 < argc && parseFrameNumber(argv[i + 1], first) &&
                   parseFrameNumber(argv[i + 2], count)) {
            partial = true;
            i += 2;
        } else {
            std::fprintf(stderr, "usage: vnt_rvxml nrt FILE [--frames N,N,...] [--partial FIRST COUNT]\n");
            return 2;
        }
    }
    std::istringstream in;
    if (!readManagementFile(argv[2], in))
        return 1;
    OSKOCORE::RVXML::NonRealTimeMetaManager manager;
    manager.parse(in);
    // The range is cut before anything is printed, so the document, the duration and the time
    // codes below all come from the manager in its reduced state.
    if (partial)
        manager.partial(first, count);
    // The printer flushes its stream at every write: the document is collected first.
    std::ostringstream out;
    manager.serialize(out, nullptr);
    std::cout << out.str() << "duration=" << manager.getDuration() << '\n';
    for (unsigned int frame : frames) {
        std::cout << "frame=" << frame << ' ';
        // Each frame has its own try: one that fails prints its exception and the next is still
        // handled, with exit status 0. The text is built before "tc=" is written, so a failure
        // leaves no half line.
        try {
            const std::string text = timecodeText(manager, frame);
            std::cout << "tc=" << text << '\n';
        } catch (const OSKOCORE::SDKException& e) {
            std::cout << "SDKException " << e.error() << ' ' << e.what() << '\n';
        }
    }
    return 0;
}
