/*
 * Keeps callers apart from the recording code: each operation is passed straight to the
 * NALODriver2Impl that the object owns, and createNALODriver2 builds both from a source and a
 * target clip. Exceptions, repair status included, pass through unchanged.
 */
#include "NALOKQEAPI/NALODriver2.h"

#include "NALOKQEAPI/NALODriver2Impl.h"

NALODriver2::NALODriver2(std::unique_ptr<NALODriver2Impl> impl) : m_impl(std::move(impl)) {}

NALODriver2::~NALODriver2() = default;

void NALODriver2::write() { m_impl->write(); }

long NALODriver2::getRgenStartFrame(FpsType fps, _OSKO_DFNDFMode mode, bool& dropFrame)
{
    return m_impl->getRgenStartFrame(fps, mode, dropFrame);
}

KQEREPAIR_STATUS NALODriver2::checkRepair() { return m_impl->checkRepair(); }

void NALODriver2::kill() { m_impl->kill(); }

std::shared_ptr<NALODriver2> createNALODriver2(std::shared_ptr<NALOSource2> source,
                                               std::shared_ptr<NALOClipTarget> clip)
{
    return std::make_shared<NALODriver2>(std::make_unique<NALODriver2Impl>(std::move(source), std::move(clip)));
}
