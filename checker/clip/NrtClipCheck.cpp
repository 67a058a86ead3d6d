// The clip check run after the embedded document validated.
#include "clip/NrtClipCheck.h"

#include <exception>
#include <string>

#include <discmeta/NonRealTimeMetaValidator.h>
#include <klvmxf/ErrorHandler.h>
#include <mxf/constants/ValidatorErrorCodes.h>

#include "clip/ClipStructure.h"

// Returns a stateless callable that gathers the files around a document into one clip structure
// and then runs the non-real-time metadata validator over it, with both steps reporting to the
// same handler.
NrtClipCheck makeNrtClipCheck()
{
    return [](std::string const& nrtPath, xmlDoc* document, std::string const& essencePath,
              std::shared_ptr<EssenceFileMetadata> essence, ErrorHandler* handler) {
        try {
            merid::ClipStructure const clip =
                makeClipStructureFromNrtDocument(nrtPath, document, essencePath, std::move(essence), handler);
            merid::NonRealTimeMetaValidator validator;
            validator.setErrorHandler(handler);
            validator.validate(clip);
        } catch (std::exception const& e) {
            // The exception goes no further, so the caller carries on; with a null handler nothing
            // is reported.
            if (handler)
                handler->error(E_XMLVALIDATOR_NRT_MISSING, std::string("NRT clip check ended - ") + e.what());
        }
    };
}
