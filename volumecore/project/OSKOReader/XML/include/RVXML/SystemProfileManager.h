// SystemProfileManager: writes SYSPRO.XML, the device's system profile, from the parameters a
// volume was opened with and the time it was opened.
#pragma once

#include <memory>
#include <ostream>

#include <OSKOCOREAPI/OSKOTimeStamp.h>
#include <RVXML/SystemProfParam.h>

namespace OSKOCORE {
namespace RVXML {

class SystemProfileManager {
public:
    // Copies the parameters (none for null).
    SystemProfileManager(const _SystemProf_Param* params, const _OSKO_TIMESTAMP& createdAt);
    virtual ~SystemProfileManager();

    // The whole profile; nothing without parameters. The second argument is not used.
    virtual void serialize(std::ostream& out, const wchar_t* prefix);
    _OSKO_TIMESTAMP getCreatedAtAsTimeStamp() const { return m_createdAt; }

private:
    std::shared_ptr<_SystemProf_Param> m_params;
    _OSKO_TIMESTAMP m_createdAt;
};

} // namespace RVXML
} // namespace OSKOCORE
