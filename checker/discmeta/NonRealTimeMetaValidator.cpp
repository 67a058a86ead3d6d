// The validator's run: its locator current in the handler, the three stages in order.
#include <discmeta/NonRealTimeMetaValidator.h>

#include <discmeta/ClipStructure.h>

namespace merid {

NonRealTimeMetaValidator::~NonRealTimeMetaValidator() = default;

void NonRealTimeMetaValidator::validate(const ClipStructure& clip)
{
    if (handler_ != nullptr) {
        handler_->setLocator(locator_);
        handler_->pushLocator();
    }
    try {
        checkRecordRules(clip.nrtMeta);
        // A broken precondition of the cross-checks (no essence, too few media objects) ends the check.
        checkEssence(clip);
        checkSubStream(clip.nrtMeta, clip.proxy, clip.essencePathGiven, clip.storageKind == ClipStorageKind::Mp4File);
    } catch (...) {
        if (handler_ != nullptr)
            handler_->popLocator();
        throw;
    }
    if (handler_ != nullptr)
        handler_->popLocator();
}

void NonRealTimeMetaValidator::checkRecordRules(const NonRealTimeMeta& meta)
{
    checkNrtRecordRules(meta, locator_, handler_);
}

void NonRealTimeMetaValidator::checkSubStream(const NonRealTimeMeta& meta,
                                              const std::shared_ptr<NALOMasterMetadata>& proxy,
                                              bool essencePathGiven, bool mp4File)
{
    checkNrtSubStream(meta, proxy, essencePathGiven, mp4File, locator_, handler_);
}

} // namespace merid
