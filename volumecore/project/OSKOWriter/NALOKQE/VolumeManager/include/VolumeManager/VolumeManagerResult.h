// Result codes of the volume manager (codes of the writers, tables and file system pass through).
#pragma once

#include <NALOKQE/KQEResult.h>

namespace VolumeManagerResult {

constexpr KQE_RESULT NAMING_MODE = 0x87000001;        // the naming mode or permission table refuses
constexpr KQE_RESULT INVALID_NAME = 0x87000002;
constexpr KQE_RESULT INTERRUPTED = 0x87000004;        // check: an interrupted update is pending
constexpr KQE_RESULT INDEX_FOLDERS_DIFFER = 0x87000005;
constexpr KQE_RESULT CHECK_FAILED = 0x87000006;
constexpr KQE_RESULT REPAIR_FAILED = 0x87000007;
constexpr KQE_RESULT NO_INDEX = 0x87000008;           // index, folder attributes or id list unreadable
constexpr KQE_RESULT FOLDER_STEP = 0x87000009;        // a folder or file cannot be made, moved or deleted
constexpr KQE_RESULT NOT_FOUND = 0x8700000a;
constexpr KQE_RESULT EXISTS = 0x8700000b;
constexpr KQE_RESULT LOCKED = 0x8700000c;
constexpr KQE_RESULT HAS_ALIAS = 0x8700000d;
constexpr KQE_RESULT PROVIDER_EXISTS = 0x8700000f;
constexpr KQE_RESULT NO_RESERVED_ID = 0x87000016;
constexpr KQE_RESULT LOCK_REFUSED = 0x87000018;
constexpr KQE_RESULT UNKNOWN_MATERIAL = 0x8700001d;
constexpr KQE_RESULT NO_EDITLIST_ID = 0x8700001e;
constexpr KQE_RESULT RECORDABLE_PARAMETER = 0x87000024;
constexpr KQE_RESULT RECORDABLE_DISC_READ = 0x87000025;
constexpr KQE_RESULT VOLUME_UNOPENED = 0x87000026;
constexpr KQE_RESULT XML_INIT = 0x87000027;
constexpr KQE_RESULT ALIAS_NOT_DELETED = 0x87000028;
constexpr KQE_RESULT NO_SPACE = 0x8700002b;
constexpr KQE_RESULT EDITLIST_OVER_24H = 0x88000007;
constexpr KQE_RESULT UMID_USED = 0x8800000f;
constexpr KQE_RESULT KESTO_CHECK_UNOPENED = 0x88000010;
constexpr KQE_RESULT EDITLIST_NO_FPS = 0x88000016;
constexpr KQE_RESULT DIRTY_REFUSED = 0x82000026;
constexpr KQE_RESULT COMPONENTS_NOT_INDEXED = 0x84000010;

} // namespace VolumeManagerResult
