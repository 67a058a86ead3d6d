// mxfutil::StartStreamStopper: raises its user's flag as soon as a KLV stream starts.
#pragma once

#include <klvmxf/DullKLVHandler.h>

namespace mxfutil {

// Given to a splitter as a sub-handler and with the same flag to the KLV reader as its stop flag,
// it stops the reader after the current item once the splitter hands it any bytes. Every other
// event is ignored. The flag must outlive the stopper.
class StartStreamStopper : public DullKLVHandler {
public:
    explicit StartStreamStopper(bool& stop) : stop_(stop) {}

    void startStream(bool exact) override;

private:
    bool& stop_;
};

} // namespace mxfutil
