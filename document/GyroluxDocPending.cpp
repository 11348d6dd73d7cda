// Protocols are read by the protocol subsystem, .trf files by the volume
// tools, each through its hook.
#include "document/GyroluxDoc.h"

#include "document/DocumentHooks.h"

bool CGyroluxDoc::ReadProtocolFile(const std::string& path)
{
    m_strProtocolFile = path;
    return g_hookReadProtocolFile(*this, path);
}

bool CGyroluxDoc::ReadTrfFile(const std::string& path)
{
    return g_hookReadTrfFile(*this, path);
}
