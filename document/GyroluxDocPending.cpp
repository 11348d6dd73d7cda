// Readers of kinds still to be built (scanner images, the Create Project
// wizard): each reports that it is not available. Protocols are read by the
// protocol subsystem through its hook.
#include "document/GyroluxDoc.h"

#include "document/DocumentHooks.h"
#include "platform/MessageBox.h"

namespace {
bool NotAvailable(const std::string& what)
{
    GyMessageBox("ERROR: " + what + " is not available in this build.", MB_OK | MB_ICONERROR);
    return false;
}
}  // namespace

bool CGyroluxDoc::ReadSLCFile(const std::string& path)
{
    return NotAvailable("Reading the image > " + path + " <");
}

int CGyroluxDoc::ReadIMAImage()
{
    return NotAvailable("Reading the scanner image > " + m_strFMRPath + " <") ? 1 : 0;
}

bool CGyroluxDoc::ReadProtocolFile(const std::string& path)
{
    return g_hookReadProtocolFile(*this, path);
}

bool CGyroluxDoc::RunCreateProjectWizard()
{
    return false;
}
