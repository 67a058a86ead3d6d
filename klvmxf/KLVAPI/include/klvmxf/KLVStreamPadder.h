// KLVStreamPadder: a KLVFiller whose filled item is the whole stream.
#pragma once

#include <klvmxf/KLVFiller.h>

// The locator must be set before startStream, which opens the filled item; endStream closes it.
class KLVStreamPadder : public KLVFiller {
public:
    KLVStreamPadder() = default;
    explicit KLVStreamPadder(KLVHandler& handler) : KLVFiller(handler) {}

    void startStream(bool exact) override;
    void endStream(bool stopped) override;
};
