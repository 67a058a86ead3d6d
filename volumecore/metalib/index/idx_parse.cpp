// idxParseIndex: one parse of an INDEX.XML document under the work buffer and a recovery frame.
#include "idx_builder.h"
#include "idx_parse_run.h"

// Parses index XML text into a newly allocated model by running an IndexBuilder through
// idxRunParse; the short entry passes a clip limit of 0.
extern "C" int32_t idxParseIndex(const char *text, int32_t length, _IdxIndexFile **index, _XmlParserHandler *handle,
                                 _IdxParseErrInfo *err) {
  return idxParseIndexLimited(text, length, index, handle, err, 0);
}

extern "C" int32_t idxParseIndexLimited(const char *text, int32_t length, _IdxIndexFile **index,
                                        _XmlParserHandler *handle, _IdxParseErrInfo *err, int32_t clip_limit) {
  // A null err is refused here because idxRunParse clears the report without a check of its own.
  if (!text || !index || !handle || !err) return META_INVALIDARG;
  // The finding is read from err after the run, and idxBuilderResult turns it into the return
  // code.
  return idxRunParse<IndexBuilder>(
      "ParseIndex xmlEntryWorkBuf error", text, length, index, handle, err,
      [](_IdxIndexFile **out) { return idxAllocateIndex(out) == META_OK; },
      [&](IndexBuilder *builder, _IdxIndexFile *model) {
        builder->SetData(model, err, &handle->locator);
        builder->SetClipLimit(clip_limit);
      },
      [&]() { return err->err_no; }, [](_IdxIndexFile *model) { idxFreeIndex(model); });
}
