// Protocols are read by the protocol subsystem, .trf files by the volume
// tools, each through its hook.
#include "document/GyroluxDoc.h"

#include "document/DocumentHooks.h"

bool CGyroluxDoc::ReadProtocolFile(const std::string& path)
{
    // The protocol held is replaced: its unsaved changes are asked about
    // first, while it still names the file it came from.
    if (!SaveModifiedWork(kUnsavedProtocol))
        return false;
    m_strProtocolFile = path;
    return g_hookReadProtocolFile(*this, path);
}

bool CGyroluxDoc::ReadTrfFile(const std::string& path)
{
    return g_hookReadTrfFile(*this, path);
}
